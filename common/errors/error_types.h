#pragma once
// Error values. Every failure travels as a value of this family; nothing here throws.
// Errors are immutable once made and shared freely through ErrorPtr.

#include <memory>
#include <string>

enum class ZeLogLevel {
  debug,  // index 0: logged at debug level; the system itself never makes one
  error,  // index 1: every error the system makes
};

// "ZeLogLevel." followed by the value's name.
std::string toString(ZeLogLevel level);

// What kind of failure an error is, for callers that branch on it (a time-out is
// retried, a user error is shown as it stands...).
enum class ZeErrorKind {
  internal,  // a fault
  timeout,   // an InternalError for a wait that ran out
  user,      // shown to the user; wraps its cause
  other,     // a family of its own (a buffer's state error...)
};

class ZeError {
 public:
  virtual ~ZeError() = default;

  ZeLogLevel level() const { return _level; }
  virtual ZeErrorKind kind() const = 0;
  virtual std::string userMessage() const = 0;
  virtual std::string internalMessage() const = 0;
  virtual std::string stackTraceString() const = 0;

  // The three texts, each without trailing white space, blank ones dropped,
  // joined by line breaks, and the result without trailing white space.
  std::string format() const;
  std::string toString() const { return format(); }

 protected:
  explicit ZeError(ZeLogLevel level) : _level(level) {}

 private:
  ZeLogLevel _level;
};

using ErrorPtr = std::shared_ptr<const ZeError>;

class InternalError : public ZeError {
 public:
  explicit InternalError(std::string message, std::string stackTrace = {});

  const std::string& message() const { return _message; }
  const std::string& stackTrace() const { return _stackTrace; }

  ZeErrorKind kind() const override { return ZeErrorKind::internal; }
  std::string userMessage() const override { return {}; }
  std::string internalMessage() const override;
  std::string stackTraceString() const override { return _stackTrace; }

 protected:
  virtual const char* prefix() const { return "Internal error. "; }

 private:
  std::string _message;
  std::string _stackTrace;
};

class TimeoutError : public InternalError {
 public:
  using InternalError::InternalError;

  ZeErrorKind kind() const override { return ZeErrorKind::timeout; }

 protected:
  const char* prefix() const override { return "Timeout error. "; }
};

class UserError : public ZeError {
 public:
  // The cause is required; a null cause is taken as an InternalError saying so.
  UserError(std::string message, ErrorPtr cause);

  const std::string& message() const { return _message; }
  const ErrorPtr& cause() const { return _cause; }

  ZeErrorKind kind() const override { return ZeErrorKind::user; }
  std::string userMessage() const override;
  std::string internalMessage() const override { return _cause->internalMessage(); }
  std::string stackTraceString() const override { return _cause->stackTraceString(); }

  // The text with "." appended unless it ends with ".", "!" or "?".
  static std::string sentence(const std::string& text);

  // userMessage with `joiner` in place of " Reason: " at every level: a screen joins a
  // headline and its reasons in its own language.
  std::string userMessageJoinedBy(const std::string& joiner) const;

 private:
  std::string _message;
  ErrorPtr _cause;
};

// Shorthands for making shared error values.
ErrorPtr makeInternalError(std::string message, std::string stackTrace = {});
ErrorPtr makeTimeoutError(std::string message, std::string stackTrace = {});
ErrorPtr makeUserError(std::string message, ErrorPtr cause);

// A cause as the pilot reads it under a headline: itself when it carries a user message;
// a fault that carries none (an InternalError, whose user message is empty) becomes a
// UserError over it whose message is the fault's own text, so that the headline reads
// "<headline>. Reason: <the fault's text>" in place of the headline alone. For refusals
// that travel as faults (the geo-fence check's "flight inside restricted area is not
// possible") and are the one thing the pilot must know. Null stays null.
ErrorPtr readableCause(ErrorPtr cause);

// Type tests. isInternalError is true for TimeoutError too.
bool isInternalError(const ZeError* e);
bool isTimeoutError(const ZeError* e);
bool isUserError(const ZeError* e);
inline bool isInternalError(const ErrorPtr& e) { return isInternalError(e.get()); }
inline bool isTimeoutError(const ErrorPtr& e) { return isTimeoutError(e.get()); }
inline bool isUserError(const ErrorPtr& e) { return isUserError(e.get()); }
// A time-out, or a user error (at any depth) caused by one. False for none.
bool isCausedByTimeout(const ErrorPtr& e);

// The one text a screen shows for an error: its user message ("Timeout", "Failed to save
// config. Reason: Timeout"); for an error that carries none (a bare fault), its internal
// message ("Internal error. Parameter ack error - 3"). Never the stack trace, so never a
// path of the build; the log keeps the whole formatted error.
std::string userText(const ZeError& error);
