/*
 * Builds the texts of the error family and tests errors for their kind. A user error holds its
 * cause, so its user text and the time-out test walk down the causes to the first error that is
 * not a user error. The casts to a concrete class rely on kind() matching the real class, so a new
 * subclass must keep to that.
 */
#include "common/errors/error_types.h"

#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && isBlank(s[end - 1])) --end;
  return s.substr(0, end);
}

}  // namespace

std::string toString(ZeLogLevel level) {
  return level == ZeLogLevel::debug ? "ZeLogLevel.debug" : "ZeLogLevel.error";
}

std::string ZeError::format() const {
  std::string out;
  for (const std::string& part : {userMessage(), internalMessage(), stackTraceString()}) {
    std::string t = trimRight(part);
    if (t.empty()) continue;  // trailing trim already removed every blank of an all-blank text
    if (!out.empty()) out += '\n';
    out += t;
  }
  return trimRight(out);
}

InternalError::InternalError(std::string message, std::string stackTrace)
    : ZeError(ZeLogLevel::error), _message(std::move(message)), _stackTrace(std::move(stackTrace)) {}

// A message that already begins with the prefix is kept as it is, so "Internal error. x" does not
// get it twice. prefix() is virtual: a TimeoutError looks for and adds its own.
std::string InternalError::internalMessage() const {
  const std::string p = prefix();
  if (_message.compare(0, p.size(), p) == 0) return _message;
  return p + _message;
}

// Replacing a null cause here keeps _cause non-null, which the message methods count on when they
// dereference it unchecked.
UserError::UserError(std::string message, ErrorPtr cause)
    : ZeError(ZeLogLevel::error),
      _message(std::move(message)),
      _cause(cause ? std::move(cause) : makeInternalError("UserError made without a cause")) {}

std::string UserError::sentence(const std::string& text) {
  if (!text.empty()) {
    char last = text.back();
    if (last == '.' || last == '!' || last == '?') return text;
  }
  return text + ".";
}

std::string UserError::userMessage() const { return userMessageJoinedBy(" Reason: "); }

std::string UserError::userMessageJoinedBy(const std::string& joiner) const {
  // The recursion carries the joiner to every nested user error: "A" over "B" over a plain
  // time-out gives "B" inside, then "A. Reason: B" with the default joiner.
  const std::string reason = isUserError(_cause) ? static_cast<const UserError&>(*_cause).userMessageJoinedBy(joiner)
                                                 : _cause->userMessage();
  if (reason.empty()) return _message;
  return sentence(_message) + joiner + reason;
}

ErrorPtr makeInternalError(std::string message, std::string stackTrace) {
  return std::make_shared<InternalError>(std::move(message), std::move(stackTrace));
}
ErrorPtr makeTimeoutError(std::string message, std::string stackTrace) {
  return std::make_shared<TimeoutError>(std::move(message), std::move(stackTrace));
}
ErrorPtr makeUserError(std::string message, ErrorPtr cause) {
  return std::make_shared<UserError>(std::move(message), std::move(cause));
}

ErrorPtr readableCause(ErrorPtr cause) {
  if (!cause || !trimRight(cause->userMessage()).empty()) return cause;
  std::string text;
  // The bare message keeps the prefix out of what is shown; a blank one falls back to
  // internalMessage(), which for an InternalError still holds the prefix.
  if (isInternalError(cause)) text = static_cast<const InternalError&>(*cause).message();
  if (trimRight(text).empty()) text = cause->internalMessage();
  if (trimRight(text).empty()) return cause;
  return makeUserError(trimRight(text), std::move(cause));
}

bool isInternalError(const ZeError* e) {
  return e && (e->kind() == ZeErrorKind::internal || e->kind() == ZeErrorKind::timeout);
}
bool isTimeoutError(const ZeError* e) { return e && e->kind() == ZeErrorKind::timeout; }
bool isUserError(const ZeError* e) { return e && e->kind() == ZeErrorKind::user; }

bool isCausedByTimeout(const ErrorPtr& e) {
  // A null error skips the loop, and isTimeoutError answers false for it.
  const ZeError* error = e.get();
  while (error && error->kind() == ZeErrorKind::user) error = static_cast<const UserError*>(error)->cause().get();
  return isTimeoutError(error);
}

std::string userText(const ZeError& error) {
  std::string text = trimRight(error.userMessage());
  if (text.empty()) text = trimRight(error.internalMessage());
  return text;
}
