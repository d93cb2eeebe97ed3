#include <gtest/gtest.h>

#include "common/errors/error_types.h"

TEST(ErrorTypes, InternalErrorTexts) {
  InternalError e("No active drone controller");
  EXPECT_EQ(e.userMessage(), "");
  EXPECT_EQ(e.stackTraceString(), "");
  EXPECT_EQ(e.internalMessage(), "Internal error. No active drone controller");
  EXPECT_EQ(e.format(), "Internal error. No active drone controller");
  EXPECT_EQ(InternalError("Internal error. x").internalMessage(), "Internal error. x");
  EXPECT_EQ(TimeoutError("Internal error. x").internalMessage(), "Timeout error. Internal error. x");
  EXPECT_EQ(TimeoutError("Request timeout").internalMessage(), "Timeout error. Request timeout");
}

TEST(ErrorTypes, UserErrorSentenceAndReason) {
  auto internal = makeInternalError("boom");
  UserError plain("Log export failed", internal);
  EXPECT_EQ(plain.userMessage(), "Log export failed");
  EXPECT_EQ(plain.internalMessage(), "Internal error. boom");

  auto timeout = makeUserError("Timeout", makeTimeoutError("t"));
  EXPECT_EQ(UserError("Failed to apply config", timeout).userMessage(), "Failed to apply config. Reason: Timeout");
  EXPECT_EQ(UserError("Why?", timeout).userMessage(), "Why? Reason: Timeout");
  EXPECT_EQ(UserError("Stop!", timeout).userMessage(), "Stop! Reason: Timeout");
  EXPECT_EQ(UserError("", timeout).userMessage(), ". Reason: Timeout");
}

TEST(ErrorTypes, FormatJoinsTrimmedTexts) {
  auto cause = makeTimeoutError("Unexpected Timeout - guarantor did not complete future", "#0 frame\n#1 frame \n\n");
  UserError e("Timeout", cause);
  EXPECT_EQ(e.format(),
            "Timeout\nTimeout error. Unexpected Timeout - guarantor did not complete future\n#0 frame\n#1 frame");
  EXPECT_EQ(InternalError("x", " \n\t ").format(), "Internal error. x");
  EXPECT_TRUE(isInternalError(cause));
  EXPECT_TRUE(isTimeoutError(cause));
  EXPECT_FALSE(isTimeoutError(makeInternalError("x")));
  EXPECT_TRUE(isUserError(std::make_shared<UserError>(e)));
}

// Callers that retry on a time-out find it through any number of user errors, and
// never in an error of another kind.
TEST(ErrorTypes, ATimeoutIsFoundThroughTheUserErrorsItCaused) {
  const ErrorPtr timeout = makeTimeoutError("t");
  struct Case {
    ErrorPtr error;
    bool timedOut;
  } cases[] = {
      {timeout, true},
      {makeUserError("Failed", timeout), true},
      {makeUserError("Outer", makeUserError("Inner", timeout)), true},
      {makeInternalError("x"), false},
      {makeUserError("Failed", makeInternalError("x")), false},
      {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCausedByTimeout(c.error), c.timedOut) << (c.error ? c.error->format() : "none");
  EXPECT_EQ(timeout->kind(), ZeErrorKind::timeout);
  EXPECT_EQ(makeUserError("u", timeout)->kind(), ZeErrorKind::user);
  EXPECT_TRUE(isInternalError(timeout));
}

TEST(ErrorTypes, FormatKeepsLeadingWhiteSpaceOfKeptTexts) {
  UserError e("  padded  ", makeInternalError("x", "\t#0 frame\n"));
  EXPECT_EQ(e.format(), "  padded\nInternal error. x\n\t#0 frame");
  EXPECT_EQ(toString(ZeLogLevel::error), "ZeLogLevel.error");
  EXPECT_EQ(e.toString(), e.format());
}

// What a screen shows of an error: one line of user text, never the stack or the
// internal text of a cause that has a user text.
TEST(ErrorTypes, TheUserTextIsTheUserMessageElseTheFaultsOwnText) {
  const std::string stack = "#0 DroneController::setParameter at /build/kelvane/drone_controller.cpp:120\n";
  struct Case {
    ErrorPtr error;
    const char* shown;
  } cases[] = {
      {makeUserError("Timeout", makeTimeoutError("Request timeout", stack)), "Timeout"},
      {makeUserError("Failed to apply config", makeUserError("Timeout", makeTimeoutError("t", stack))),
       "Failed to apply config. Reason: Timeout"},
      {makeInternalError("Parameter ack error - 3", stack), "Internal error. Parameter ack error - 3"},
      {makeTimeoutError("Request timeout", stack), "Timeout error. Request timeout"},
      {makeUserError("", makeInternalError("x", stack)), "Internal error. x"},
      {makeUserError("Log export failed ", makeInternalError("disk full", stack)), "Log export failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(userText(*c.error), c.shown) << c.error->format();
}

// A refusal that travels as a fault is read under its headline by its own text; a cause
// that has a user text stays as it is, and so does the log's full text of the fault.
TEST(ErrorTypes, AReadableCauseGivesAFaultItsOwnTextUnderTheHeadline) {
  const std::string stack = "#0 GeoFenceRulesetBuilder at /build/kelvane/geofence.cpp:88\n";
  struct Case {
    ErrorPtr cause;
    const char* shown;  // the headline "Failed to arm" over the readable cause
  } cases[] = {
      {makeInternalError("flight inside restricted area is not possible", stack),
       "Failed to arm. Reason: flight inside restricted area is not possible"},
      {makeTimeoutError("Request timeout", stack), "Failed to arm. Reason: Request timeout"},
      {makeUserError("Timeout", makeTimeoutError("t")), "Failed to arm. Reason: Timeout"},
      {makeUserError("Outer", makeUserError("Inner", makeInternalError("x"))), "Failed to arm. Reason: Outer. Reason: Inner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause->format());
    const ErrorPtr shown = makeUserError("Failed to arm", readableCause(c.cause));
    EXPECT_EQ(shown->userMessage(), c.shown);
    EXPECT_EQ(shown->internalMessage(), c.cause->internalMessage());
    EXPECT_EQ(shown->stackTraceString(), c.cause->stackTraceString());
  }
  EXPECT_EQ(readableCause(nullptr), nullptr);
  const ErrorPtr timeout = makeUserError("Timeout", makeTimeoutError("t"));
  EXPECT_EQ(readableCause(timeout), timeout);
}

// A screen's own joiner replaces " Reason: " at every level; the message made a sentence
// as before, and a cause without a user text adds nothing.
TEST(ErrorTypes, TheReasonJoinerIsTheScreens) {
  const UserError nested("Failed to apply config", makeUserError("Upload failed", makeUserError("Timeout", makeTimeoutError("t"))));
  EXPECT_EQ(nested.userMessageJoinedBy(" Motivo: "), "Failed to apply config. Motivo: Upload failed. Motivo: Timeout");
  EXPECT_EQ(nested.userMessageJoinedBy(" Reason: "), nested.userMessage());
  EXPECT_EQ(UserError("Log export failed", makeInternalError("x")).userMessageJoinedBy(" Motivo: "), "Log export failed");
}
