/*
 * Runs the parameter editor page against a scripted aircraft: each read or set the page issues
 * stays pending until the test completes or fails it, and time moves only when the test advances
 * the clock. The page watches the fixture's value holders, so setting one in mid-test stands for
 * an aircraft leaving, developer mode switching or the keyboard opening. The usual path is to open
 * the page, answer its first read with a table, start an edit, commit or reset it, then answer the
 * set. Checks read the page's state, its rows model, its signals and the records the aircraft was
 * asked to set. The row mark cases at the end call a plain function and need no page.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QSignalSpy>

#include "testkit/src/fake_clock.h"
#include "testkit/src/log_capture.h"
#include "kelvane/app/maintenance/parameter_editor_state.h"
#include "kelvane/app/maintenance/tests/scripted_aircraft.h"

namespace {

constexpr auto kInt = ParameterValueType::int32;
constexpr auto kF32 = ParameterValueType::float32;

// Copies the number as it lies in memory, so the bytes come out in the host's order. Comparing
// them with what the page sends therefore assumes a little-endian host, since the encoder writes
// the low byte first.
Bytes intBytes(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
Bytes floatBytes(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// The space falls back to user, the one space listed without developer mode, so a record shows up
// unless a test asks for another space.
ParameterValue intRecord(std::string name, int32_t value, int32_t def, ParameterSpace space = ParameterSpace::user) {
  return ParameterValue(std::move(name), kInt, intBytes(value), intBytes(def), space);
}
ParameterValue floatRecord(std::string name, float value, float def, ParameterSpace space = ParameterSpace::user) {
  return ParameterValue(std::move(name), kF32, floatBytes(value), floatBytes(def), space);
}

// Keys each record by its own name, so a second record of the same name would replace the first.
ParameterTable tableOf(std::vector<ParameterValue> records) {
  ParameterTable t;
  for (auto& r : records) t[r.name] = r;
  return t;
}

std::vector<std::string> names(const std::vector<Parameter>& params) {
  std::vector<std::string> out;
  for (auto& p : params) out.push_back(p.name);
  return out;
}

// Holds everything the page depends on. The page is the last member because it is built from the
// others and must not outlive them.
class ParameterEditorTest : public ::testing::Test {
 protected:
  FakeClock clock;
  std::shared_ptr<ScriptedAircraft> aircraft = std::make_shared<ScriptedAircraft>();
  // Starts out holding the aircraft, so a page opened without further setup has something to read
  // from.
  ValueHolder<MaintenanceAircraftPtr> active{aircraft};
  ValueHolder<bool> developerMode{false};
  ValueHolder<bool> keyboard{false};
  UserReporter reporter{clock};
  std::unique_ptr<ParameterEditorState> page;

  // Closes the page before failing the requests still waiting. In that order the failures end the
  // suspended operations without a page to report to; the other way round they would run the
  // page's error handling during teardown.
  ~ParameterEditorTest() override {
    page.reset();
    aircraft->failPending();
  }

  // Leaves the page with its first read issued and not yet answered. Advancing by zero runs what
  // is already due; without it the read would not have been made and the tests would find no entry
  // in reads.
  ParameterEditorState& open() {
    page = std::make_unique<ParameterEditorState>(active, developerMode, keyboard, reporter, clock);
    clock.advance(Millis(0));  // the first load, scheduled after construction
    return *page;
  }
  // Opens the page and answers its first read with the table.
  ParameterEditorState& openWith(std::vector<ParameterValue> records) {
    open();
    // Opening must cost exactly one read. Tests that later count reads build on this number.
    EXPECT_EQ(aircraft->reads.size(), 1u);
    aircraft->reads.back().complete(tableOf(std::move(records)));
    return *page;
  }
  // Formats the number stored in the page's table, not the text in the editor, so a test can tell
  // a saved value from one merely typed. The name must be in the table, as the result of the
  // lookup is dereferenced unchecked.
  std::string value(const char* name) { return formatParam(page->parameter(name)->value, page->parameter(name)->valueType).toStdString(); }
};

}  // namespace

// ---- loading -------------------------------------------------------------------------

TEST_F(ParameterEditorTest, LoadsOnOpenAndListsByOrder) {
  open();
  EXPECT_TRUE(page->isLoading());
  // An empty list during a load is not yet the empty state; that would tell the pilot there is
  // nothing before the answer has come.
  EXPECT_FALSE(page->showEmptyState());
  aircraft->reads[0].complete(tableOf({intRecord("b", 1, 1), intRecord("a", 1, 1), intRecord("c", 2, 1),
                                       intRecord("hidden", 0, 0, ParameterSpace::config),
                                       ParameterValue("odd", ParameterValueType(9), intBytes(0), intBytes(0),
                                                      ParameterSpace::user)}));
  EXPECT_FALSE(page->isLoading());
  // Five records give three rows: the config one is held back without developer mode and the one
  // of type 9 cannot be read. c comes first because its 2 differs from its default 1; a and b are
  // unmodified and follow by name.
  EXPECT_EQ(names(page->visibleParameters()), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(page->entriesText(), "3 entries");
  EXPECT_EQ(page->modifiedBadgeText(), "1 modified");
  auto* rows = page->rows();
  EXPECT_EQ(rows->rowCount(), 3);
  EXPECT_EQ(rows->data(rows->index(0), ParameterRowsModel::NameRole).toString(), "c");
  EXPECT_EQ(rows->data(rows->index(0), ParameterRowsModel::ValueTextRole).toString(), "2");
  EXPECT_EQ(rows->data(rows->index(0), ParameterRowsModel::DefaultTextRole).toString(), "1");
  // Row 0 shows that it is modified rather than its stripe. Row 1 has nothing to mark, so its odd
  // index decides.
  EXPECT_EQ(rows->data(rows->index(0), ParameterRowsModel::MarkRole).toInt(), int(ParameterRowMark::modified));
  EXPECT_EQ(rows->data(rows->index(1), ParameterRowsModel::MarkRole).toInt(), int(ParameterRowMark::plainOdd));
}

// Records the editor cannot read (a value type it does not know, a value shorter than its
// type) are left out of the table, and the log says which and why: the pilot is not left
// to wonder where a parameter went.
TEST_F(ParameterEditorTest, RecordsThatCannotBeReadAreNamedInTheLog) {
  // Must exist before the page opens, because the lines are written while the first read's answer
  // is taken in.
  LogCapture log;
  // Each record but the first breaks one rule: a type the editor does not know, two bytes where an
  // int32 needs four, and an empty default where a float32 needs four. A bad default alone is
  // enough to leave a record out.
  openWith({intRecord("kept", 1, 1),
            ParameterValue("odd_type", ParameterValueType(9), intBytes(0), intBytes(0), ParameterSpace::user),
            ParameterValue("short_value", ParameterValueType::int32, Bytes{1, 2}, intBytes(0), ParameterSpace::user),
            ParameterValue("short_default", ParameterValueType::float32, floatBytes(1), Bytes{}, ParameterSpace::user)});
  EXPECT_EQ(names(page->visibleParameters()), (std::vector<std::string>{"kept"}));
  EXPECT_TRUE(log.contains("Parameter odd_type not shown: its value type unknown(9) is not one the station reads"))
      << log.text();
  EXPECT_TRUE(log.contains("Parameter short_value not shown: its value or default has fewer bytes than its type int32"))
      << log.text();
  EXPECT_TRUE(log.contains("Parameter short_default not shown")) << log.text();
  EXPECT_FALSE(log.contains("Parameter kept"));
}

// The calib record stays in the page's table while hidden, so switching the mode only filters
// again. The read count at the end proves that the aircraft was not asked a second time.
TEST_F(ParameterEditorTest, DeveloperModeShowsAndHidesWithoutANewLoad) {
  openWith({intRecord("U", 0, 0), intRecord("C", 0, 0, ParameterSpace::calib)});
  EXPECT_EQ(page->entriesText(), "1 entries");
  // With nothing modified the badge has no text at all, rather than a count of zero.
  EXPECT_EQ(page->modifiedBadgeText(), "");
  developerMode.set(true);
  EXPECT_EQ(names(page->visibleParameters()), (std::vector<std::string>{"C", "U"}));
  developerMode.set(false);
  EXPECT_EQ(names(page->visibleParameters()), (std::vector<std::string>{"U"}));
  EXPECT_EQ(aircraft->reads.size(), 1u);
}

TEST_F(ParameterEditorTest, EmptyStateTexts) {
  // The empty state has two texts: one for a filter that matches nothing in a filled table, one
  // for a table without records. The query "ra" finds RATE, as case is ignored.
  openWith({intRecord("RATE", 0, 0)});
  EXPECT_FALSE(page->showEmptyState());
  page->setSearchQuery("zzz");
  EXPECT_TRUE(page->showEmptyState());
  EXPECT_EQ(page->emptyText(), "No results for current filter");
  page->setSearchQuery("ra");
  EXPECT_EQ(page->entryCount(), 1);

  active.set(nullptr);
  // A second page, opened with no aircraft to read from. Its load ends at once without an error,
  // which leaves the text for an empty table.
  ParameterEditorState empty(active, developerMode, keyboard, reporter, clock);
  clock.advance(Millis(0));
  EXPECT_FALSE(empty.isLoading());
  EXPECT_FALSE(empty.hasLoadError());
  EXPECT_EQ(empty.emptyText(), "No parameters loaded");
}

TEST_F(ParameterEditorTest, NoAircraftKeepsTheListAndShowsNoError) {
  openWith({intRecord("A", 0, 0)});
  active.set(nullptr);
  // Without an aircraft there is nothing to ask, so the refresh ends at once and the old list
  // stays. A read that fails is treated differently: it empties the list.
  page->refresh();
  EXPECT_FALSE(page->isLoading());
  EXPECT_FALSE(page->hasLoadError());
  EXPECT_EQ(page->entryCount(), 1);
}

// One failing read: the name labels the test instance, the error is what the read ends in, and the
// text is what the page must show for it.
struct FailureCase {
  const char* name;
  ErrorPtr error;
  const char* text;
};
class LoadFailureTest : public ParameterEditorTest, public ::testing::WithParamInterface<FailureCase> {};
TEST_P(LoadFailureTest, ShowsTheKindEmptiesTheListAndEndsTheEdit) {
  openWith({intRecord("A", 0, 0)});
  page->startEdit("A");
  page->refresh();
  // The edit ends as soon as the refresh starts, before any answer, since the row being edited may
  // be gone from the new table.
  EXPECT_FALSE(page->isEditing());
  aircraft->reads.back().fail(GetParam().error);
  EXPECT_TRUE(page->hasLoadError());
  EXPECT_EQ(page->loadError().toStdString(), GetParam().text);
  EXPECT_EQ(page->entryCount(), 0);
  EXPECT_FALSE(page->showEmptyState());  // the error state instead
  page->refresh();  // Retry
  // The old error goes when the retry begins, not when it succeeds, so the error and a running
  // load are not shown together.
  EXPECT_FALSE(page->hasLoadError());
  aircraft->reads.back().complete(tableOf({intRecord("A", 0, 0)}));
  EXPECT_EQ(page->entryCount(), 1);
}
// The kind shown comes from the underlying cause. A time-out reads "Timeout" whether bare or
// wrapped in a user error, while a user error titled "Failed" around an internal one reads
// "Internal error". The detail, such as "command, 46", is left out here, unlike in the editor row
// after a failed save.
INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailureTest,
    ::testing::Values(FailureCase{"userTimeout", makeUserError("Timeout", makeTimeoutError("Request timeout")), "Timeout"},
                      FailureCase{"bareTimeout", makeTimeoutError("Request timeout"), "Timeout"},
                      FailureCase{"otherReply",
                                  makeInternalError("Unknown response for parameter request command, 46"),
                                  "Internal error"},
                      FailureCase{"userOther", makeUserError("Failed", makeInternalError("x")), "Internal error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParameterEditorTest, AnotherAircraftReloadsTheSameOrNoneDoesNot) {
  openWith({intRecord("A", 0, 0)});
  // Losing the aircraft issues no read; the page goes on remembering the one it loaded from.
  active.set(nullptr);
  EXPECT_EQ(aircraft->reads.size(), 1u);
  auto second = std::make_shared<ScriptedAircraft>();
  active.set(second);
  ASSERT_EQ(second->reads.size(), 1u);
  second->reads[0].complete(tableOf({intRecord("B", 0, 0)}));
  EXPECT_EQ(names(page->visibleParameters()), std::vector<std::string>{"B"});
  // Back to the first aircraft after none: another than the one remembered, so a reload.
  active.set(nullptr);
  active.set(aircraft);
  EXPECT_EQ(aircraft->reads.size(), 2u);
  // The fixture's destructor ends only the first aircraft's requests, so whatever is pending on
  // this one has to be ended here.
  second->failPending();
}

// Both refreshes stay live, and each answer replaces the table when it arrives. Reply 2 puts NEW
// in the list, then reply 1, asked for earlier but answered later, puts OLD in its place.
TEST_F(ParameterEditorTest, OverlappingLoadsTheLastToFinishStands) {
  openWith({});
  page->refresh();
  page->refresh();
  ASSERT_EQ(aircraft->reads.size(), 3u);
  aircraft->reads[2].complete(tableOf({intRecord("NEW", 0, 0)}));
  aircraft->reads[1].complete(tableOf({intRecord("OLD", 0, 0)}));
  EXPECT_EQ(names(page->visibleParameters()), std::vector<std::string>{"OLD"});
}

TEST_F(ParameterEditorTest, ALoadFinishingAfterThePageClosedIsDropped) {
  open();
  // Destroys the page while its read is still pending. The test has no state left to inspect: it
  // passes if completing the read afterwards does not crash.
  page.reset();
  aircraft->reads[0].complete(tableOf({intRecord("A", 0, 0)}));  // must not touch the page
  SUCCEED();
}

// ---- editing --------------------------------------------------------------------------

TEST_F(ParameterEditorTest, StartEditFillsTheEditorAndDimsTheOthers) {
  openWith({intRecord("A", 5, 5), floatRecord("B", 1.5f, 1.5f)});
  // A spy records only what is emitted after it is attached, so it has to be in place before the
  // edit starts.
  QSignalSpy scroll(page.get(), &ParameterEditorState::scrollRequested);
  page->startEdit("B");
  EXPECT_EQ(page->editingName(), "B");
  EXPECT_EQ(page->editText(), "1.5");
  ASSERT_EQ(scroll.size(), 1);
  EXPECT_DOUBLE_EQ(scroll[0][0].toDouble(), 48);  // B is the second row
  auto* rows = page->rows();
  EXPECT_TRUE(rows->data(rows->index(0), ParameterRowsModel::IsDimmedRole).toBool());
  EXPECT_TRUE(rows->data(rows->index(1), ParameterRowsModel::IsEditingRole).toBool());
  // A tap on another row moves the edit; nothing is sent.
  page->editTextEdited("2.5", 3);
  // The editor is filled from A's stored value, and the 2.5 typed for B is dropped without a
  // question.
  page->startEdit("A");
  EXPECT_EQ(page->editText(), "5");
  EXPECT_TRUE(aircraft->sets.empty());
  // The key handler answers whether it used the key. Escape ends the open edit and is used up;
  // Return, with no edit left to commit, is not.
  EXPECT_TRUE(page->handleKey(Qt::Key_Escape));
  EXPECT_FALSE(page->isEditing());
  EXPECT_FALSE(page->handleKey(Qt::Key_Return));
}

TEST_F(ParameterEditorTest, TypingChecksLive) {
  openWith({intRecord("I", 0, 0), floatRecord("F", 0, 0)});
  page->startEdit("I");
  page->editTextEdited("1.5", 3);
  // While typing, the message only says that the text is no number. Commit names the form the type
  // needs, and keeps the edit open without sending anything.
  EXPECT_EQ(page->editError(), "Invalid number");
  page->commit();
  EXPECT_EQ(page->editError(), "Must be a whole number");
  EXPECT_TRUE(page->isEditing());
  EXPECT_TRUE(aircraft->sets.empty());
  page->startEdit("F");
  // A trailing point may be the start of more digits, so it raises no error; committed as it
  // stands, "12." is sent as 12.
  page->editTextEdited("12.", 3);
  EXPECT_EQ(page->editError(), "");
  page->commit();
  ASSERT_EQ(aircraft->sets.size(), 1u);
  EXPECT_EQ(aircraft->sets[0].value, floatBytes(12.0f));
}

TEST_F(ParameterEditorTest, EmptySaveEndsTheEditAndSendsNothing) {
  openWith({intRecord("A", 0, 0)});
  page->startEdit("A");
  // Clearing the text and saving counts as giving up the edit, not as an error and not as a zero.
  page->editTextEdited("", 0);
  page->commit();
  EXPECT_FALSE(page->isEditing());
  EXPECT_TRUE(aircraft->sets.empty());
}

// The outcome tells a save from a name that is not in the table (nothing sent), a
// refusal and an empty text.
TEST_F(ParameterEditorTest, SaveAndResetSayWhatTheyEndedIn) {
  openWith({intRecord("A", 1, 1)});
  using Kind = ParameterEditOutcome::Kind;
  // Starts the task and hands back a slot that fills when the task ends. The slot is shared
  // because the aircraft's reply may come long after this call has returned.
  auto outcomeOf = [](Task<ParameterEditOutcome> task) {
    auto got = std::make_shared<std::optional<ParameterEditOutcome>>();
    // Takes both arguments by value and captures nothing. A coroutine keeps its parameters in its
    // own frame, but captures stay in the lambda object, which is gone once outcomeOf returns
    // while the coroutine may still be waiting.
    auto keep = [](Task<ParameterEditOutcome> t, std::shared_ptr<std::optional<ParameterEditOutcome>> out) -> Task<> {
      out->emplace(co_await std::move(t));
    };
    (void)keep(std::move(task), got);
    return got;
  };
  // These four finish without waiting for an aircraft, so the slot is already filled when value()
  // is called; on an empty one it would throw. No edit is open either: commitEdit and
  // resetParameter go by the name they are given.
  EXPECT_EQ(outcomeOf(page->commitEdit("missing", "3"))->value().kind, Kind::noSuchParameter);
  EXPECT_EQ(outcomeOf(page->resetParameter("missing"))->value().kind, Kind::noSuchParameter);
  EXPECT_EQ(outcomeOf(page->commitEdit("A", ""))->value().kind, Kind::cancelled);
  EXPECT_EQ(outcomeOf(page->commitEdit("A", "x"))->value().kind, Kind::failed);
  EXPECT_TRUE(aircraft->sets.empty());

  auto saved = outcomeOf(page->commitEdit("A", "4"));
  ASSERT_EQ(aircraft->sets.size(), 1u);
  aircraft->setReplies[0].complete(Unit{});
  // A default-built outcome is what a save that went through yields, so callers can compare
  // against it.
  EXPECT_EQ(saved->value(), ParameterEditOutcome{});
  auto refused = outcomeOf(page->resetParameter("A"));
  ASSERT_EQ(aircraft->sets.size(), 2u);
  aircraft->setReplies[1].fail(makeInternalError("busy"));
  ASSERT_TRUE(refused->has_value());
  EXPECT_EQ(refused->value().kind, Kind::failed);
  EXPECT_EQ(refused->value().errorText, "Internal error. busy");
}

TEST_F(ParameterEditorTest, SuccessfulCommitUpdatesInPlaceToastsAndKeepsTheOrder) {
  openWith({intRecord("A", 1, 1), intRecord("B", 1, 1)});
  QSignalSpy toast(page.get(), &ParameterEditorState::toastRequested);
  page->startEdit("B");
  page->editTextEdited("7", 1);
  page->commit();
  // Saving lasts from the commit until the reply, and the edit stays open all that time.
  EXPECT_TRUE(page->isSaving());
  ASSERT_EQ(aircraft->sets.size(), 1u);
  const ParameterValue& sent = aircraft->sets[0];
  // The record goes out with its default untouched: only the value changes, from 1 to 7.
  EXPECT_EQ(sent, intRecord("B", 7, 1));
  aircraft->setReplies[0].complete(Unit{});
  EXPECT_FALSE(page->isEditing());
  EXPECT_EQ(value("B"), "7");
  ASSERT_EQ(toast.size(), 1);
  EXPECT_EQ(toast[0][0].toString(), "B updated");
  EXPECT_TRUE(page->toastVisible());
  // Modified now, but the list is not re-sorted until the next recompute.
  EXPECT_EQ(names(page->visibleParameters()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(page->modifiedBadgeText(), "1 modified");
  // The toast stays for 2000 ms: still there after 1999, gone one millisecond later.
  clock.advance(Millis(1999));
  EXPECT_TRUE(page->toastVisible());
  clock.advance(Millis(1));
  EXPECT_FALSE(page->toastVisible());
  // Moves the query away from empty and back so that the list is computed afresh. B, now 7 against
  // its default 1, then moves ahead of A.
  page->setSearchQuery("");
  page->setSearchQuery(" ");
  page->setSearchQuery("");
  EXPECT_EQ(names(page->visibleParameters()), (std::vector<std::string>{"B", "A"}));
}

TEST_F(ParameterEditorTest, Float32CommitKeepsTheTypedNumberAndSendsItRounded) {
  openWith({floatRecord("F", 0.0f, 0.0f)});
  page->startEdit("F");
  page->editTextEdited("0.1", 3);
  page->commit();
  aircraft->setReplies[0].complete(Unit{});
  // The aircraft gets 0.1 rounded to single precision, while the page keeps the double that was
  // typed. Widening the sent float would give 0.10000000149 and fail the last check.
  EXPECT_EQ(aircraft->sets[0].value, floatBytes(0.1f));
  EXPECT_EQ(aircraft->sets[0].default_value, floatBytes(0.0f));
  EXPECT_EQ(page->parameter("F")->value, ParameterNumber(0.1));
}

// A set that fails: the error it ends in and the text the edited row must show for it, the same
// for a save and for a reset.
struct SaveFailureCase {
  const char* name;
  ErrorPtr error;
  std::string text;
};
class SaveFailureTest : public ParameterEditorTest, public ::testing::WithParamInterface<SaveFailureCase> {};
// The row shows the failure's user text: never the stack where it arose (with the build's
// paths), nor a time-out's internal line under its "Timeout".
TEST_P(SaveFailureTest, StaysInEditModeWithTheErrorsUserText) {
  openWith({intRecord("A", 1, 1)});
  // Save and reset report failure the same way, so both take the same checks.
  for (bool reset : {false, true}) {
    page->startEdit("A");
    page->editTextEdited("5", 1);
    if (reset) page->resetToDefault();
    else page->commit();
    // The second pass adds another set, so its reply is the last one, not the first.
    aircraft->setReplies.back().fail(GetParam().error);
    EXPECT_TRUE(page->isEditing());
    EXPECT_FALSE(page->isSaving());
    EXPECT_EQ(page->editError().toStdString(), GetParam().text);
    // The typed text survives the failure, also after a reset, which does not use it. The table
    // keeps 1, as it changes only once the aircraft has accepted.
    EXPECT_EQ(page->editText(), "5");
    EXPECT_EQ(value("A"), "1");
    page->cancelEdit();
  }
}
const char* const kStack = "#0 void DroneController::setParameter(ParameterValue) at /build/kelvane/drone_controller.cpp:210";
// An internal error shows its kind and its message. A user error around a time-out shows its title
// alone, without "Request timeout". Neither text holds any of kStack.
INSTANTIATE_TEST_SUITE_P(
    Failures, SaveFailureTest,
    ::testing::Values(SaveFailureCase{"ack", makeInternalError("Parameter ack error - 3", kStack),
                                      "Internal error. Parameter ack error - 3"},
                      SaveFailureCase{"timeout",
                                      makeUserError("Timeout", makeTimeoutError("Request timeout", kStack)), "Timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParameterEditorTest, WithoutAnAircraftSaveAndResetSayNoDroneRegistered) {
  openWith({intRecord("A", 1, 2)});
  active.set(nullptr);
  // The list outlives the aircraft, so an edit can still be opened; the missing aircraft is only
  // noticed on saving or resetting.
  page->startEdit("A");
  page->commit();
  EXPECT_EQ(page->editError(), "No drone registered");
  page->resetToDefault();
  EXPECT_EQ(page->editError(), "No drone registered");
  EXPECT_TRUE(aircraft->sets.empty());
}

TEST_F(ParameterEditorTest, AFailedSendIsShownAsItsTextAndEndsTheSaving) {
  openWith({intRecord("A", 1, 2)});
  page->startEdit("A");
  page->editTextEdited("4", 1);
  page->commit();
  ASSERT_EQ(aircraft->sets.size(), 1u);
  EXPECT_TRUE(page->isSaving());
  aircraft->setReplies[0].fail(makeInternalError("socket closed"));
  EXPECT_EQ(page->editError(), "Internal error. socket closed");
  EXPECT_FALSE(page->isSaving());
  EXPECT_EQ(value("A"), "1");
}

TEST_F(ParameterEditorTest, ResetSendsTheDefaultTwiceHighlightsForThreeSeconds) {
  openWith({intRecord("A", 5, 2), intRecord("B", 9, 3)});
  QSignalSpy toast(page.get(), &ParameterEditorState::toastRequested);
  page->startEdit("A");
  page->editTextEdited("77", 2);  // plays no part in a reset
  page->resetToDefault();
  ASSERT_EQ(aircraft->sets.size(), 1u);
  // Value and default are both 2: a reset is an ordinary set that carries the default as its
  // value.
  EXPECT_EQ(aircraft->sets[0], intRecord("A", 2, 2));
  aircraft->setReplies[0].complete(Unit{});
  EXPECT_FALSE(page->isEditing());
  EXPECT_EQ(value("A"), "2");
  EXPECT_EQ(page->highlightedName(), "A");
  EXPECT_EQ(toast[0][0].toString(), "A reset to default");
  auto* rows = page->rows();
  // A now equals its default and is no longer modified, but the highlight would win over that mark
  // anyway. The row is still the first, since the list is not sorted again on a save.
  EXPECT_EQ(rows->data(rows->index(0), ParameterRowsModel::MarkRole).toInt(), int(ParameterRowMark::highlighted));

  // A second reset moves the highlight; the first timer then finds another name.
  clock.advance(Millis(2000));
  page->startEdit("B");
  page->resetToDefault();
  aircraft->setReplies[1].complete(Unit{});
  EXPECT_EQ(page->highlightedName(), "B");
  clock.advance(Millis(1000));
  EXPECT_EQ(page->highlightedName(), "B");
  clock.advance(Millis(2000));
  EXPECT_EQ(page->highlightedName(), "");
}

TEST_F(ParameterEditorTest, OverlappingSaveAndResetEachFinishOnTheirOwn) {
  openWith({intRecord("A", 5, 2)});
  page->startEdit("A");
  page->editTextEdited("8", 1);
  page->commit();
  page->resetToDefault();  // the restore button stays usable while saving
  ASSERT_EQ(aircraft->sets.size(), 2u);
  // Reply 1 belongs to the reset and arrives first: it ends the edit and stores 2. Reply 0, the
  // save of 8, then fails and must neither reopen the row nor put its error there.
  aircraft->setReplies[1].complete(Unit{});
  EXPECT_FALSE(page->isEditing());
  EXPECT_EQ(value("A"), "2");
  aircraft->setReplies[0].fail(makeInternalError("refused"));  // the row is no longer edited: nothing shown
  EXPECT_FALSE(page->isEditing());
  EXPECT_EQ(page->editError(), "");
  EXPECT_EQ(value("A"), "2");
}

TEST_F(ParameterEditorTest, OperationsFinishingAfterThePageClosedChangeNothing) {
  openWith({intRecord("A", 5, 2)});
  page->startEdit("A");
  page->commit();
  page->resetToDefault();
  page.reset();
  // One request succeeds and the other fails, so both ways out of a save run without the page. The
  // 5000 ms then pass the end of the toast (2000) and of the highlight (3000), where a timer left
  // behind would fire.
  aircraft->setReplies[0].complete(Unit{});
  aircraft->setReplies[1].fail(makeInternalError("late"));
  clock.advance(Millis(5000));
  SUCCEED();
}

TEST_F(ParameterEditorTest, OnscreenKeyboardAddsBottomPaddingWhileEditing) {
  openWith({intRecord("A", 5, 2)});
  keyboard.set(true);
  EXPECT_DOUBLE_EQ(page->bottomPadding(700, 300), 0);
  page->startEdit("A");
  // For a width of 700 and a height of 300, the width gives 700 / 3.5 + 24 = 224 and the height
  // 300 - 64 = 236; the larger one stands.
  EXPECT_DOUBLE_EQ(page->bottomPadding(700, 300), 236);
}

// The index matters only when none of the four flags is set; then it picks the odd or the even
// stripe.
struct MarkCase {
  int index;
  bool highlighted, editing, dimmed, modified;
  ParameterRowMark mark;
};
class RowMarkTest : public ::testing::TestWithParam<MarkCase> {};
TEST_P(RowMarkTest, FirstMatchWins) {
  const MarkCase& c = GetParam();
  EXPECT_EQ(parameterRowMark(c.index, c.highlighted, c.editing, c.dimmed, c.modified), c.mark);
}
// The cases go down the order of precedence. The first four are all modified, so the first three
// show highlighted, editing and dimmed each winning over that mark; the last two leave only the
// stripe.
INSTANTIATE_TEST_SUITE_P(Marks, RowMarkTest,
                         ::testing::Values(MarkCase{0, true, true, false, true, ParameterRowMark::highlighted},
                                           MarkCase{0, false, true, false, true, ParameterRowMark::editing},
                                           MarkCase{0, false, false, true, true, ParameterRowMark::dimmed},
                                           MarkCase{0, false, false, false, true, ParameterRowMark::modified},
                                           MarkCase{1, false, false, false, false, ParameterRowMark::plainOdd},
                                           MarkCase{2, false, false, false, false, ParameterRowMark::plainEven}));
