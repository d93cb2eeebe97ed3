// The controls mapping page's rows: what each shows of the held mapping, the pilot's
// changes applied at once and stored, the reset and its indicator, the page's lifetime.
// The capture of keys, axes and buttons is controls_mapping_capture_test.cpp's.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QSignalSpy>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "kelvane/app/settings/controls_mapping/controls_mapping_screen.h"
#include "kelvane/app/settings/controls_mapping/tests/controls_mapping_state_fixture.h"
#include "kelvane/app/settings/controls_mapping/mapping_bindings.h"

namespace controls_mapping_state {

// The fixture seeds values that differ from the built-in ones (yaw axis 5 instead of 0, thrust not
// inverted, sensitivity 0.5 instead of 1.0), so a page that showed the defaults instead of the
// held mapping would fail here. The pitch-backward key and the position-mode button are left
// unseeded and show the defaults.
TEST_F(ControlsMappingStateTest, TheRowsShowTheHeldMapping) {
  EXPECT_EQ(page->keyText("keyThrustUp"), "T");
  EXPECT_EQ(page->keyText("keyPitchBackward"), "S");
  EXPECT_EQ(page->axisText("axisYaw"), "5");
  // The built-in mapping inverts thrust and the fixture turns that off, so false can come only
  // from the held mapping.
  EXPECT_EQ(shown("axisThrust").inverted, false);
  EXPECT_EQ(shown("buttonZoomIn").buttonText, "btn 7");
  EXPECT_EQ(shown("buttonManualPosition").buttonText, "—");
  // A button row can be cleared while something is bound to it: take photo holds gamepad button 3,
  // position mode holds none and shows the dash.
  EXPECT_EQ(shown("buttonTakePhoto").clearable, true);
  EXPECT_EQ(shown("buttonManualPosition").clearable, false);
  EXPECT_EQ(page->sensitivityText(), "0.5");
  EXPECT_FALSE(page->onscreenKeyboardEnabled());
  EXPECT_TRUE(page->virtualGamepadEnabled());
  // Opening the page is no change, so the indicator is off although its text can already be read.
  EXPECT_FALSE(page->saved());
  EXPECT_EQ(page->savedText(), "Saved ✓");
  const auto& sections = page->sections();
  // An assertion that stops the test, because the lines below index into the sections.
  ASSERT_EQ(sections.size(), 6u);
  EXPECT_EQ(sections[0]->caption(), "Keyboard");
  EXPECT_EQ(sections[0]->rows().size(), 9u);  // eight keys and the on-screen keyboard switch
  // With nine rows in section 0 and the sensitivity first in section 2, the four flight axes make
  // up section 1 and the camera's pan and tilt follow the sensitivity.
  EXPECT_EQ(sections[2]->rows()[0]->kind(), ControlsMappingRow::Kind::Sensitivity);
  EXPECT_EQ(sections[4]->caption(), "Gamepad / Joystick — Manual Drone Modes");
}

// Every row in the page's order: its kind, ids, label and field rule.
TEST_F(ControlsMappingStateTest, EveryRowKnowsItsKindIdsLabelAndFieldRule) {
  using Kind = ControlsMappingRow::Kind;
  // The order of this table is part of the check, since row i of the page is compared with entry
  // i. A row added to the page needs its entry at the same place.
  const struct {
    const char* id;
    Kind kind;
    // Filled for the axis rows alone, because inversion has an id of its own apart from the axis
    // number's.
    const char* invertId;
    const char* label;
    // True for the four flight axes. The camera axes leave it false because their text may carry a
    // minus, as in -1 for no axis.
    bool digitsOnly;
  } expected[] = {
      {"keyThrustUp", Kind::Key, "", "Thrust Up", false},
      {"keyThrustDown", Kind::Key, "", "Thrust Down", false},
      {"keyYawLeft", Kind::Key, "", "Yaw Left", false},
      {"keyYawRight", Kind::Key, "", "Yaw Right", false},
      {"keyRollLeft", Kind::Key, "", "Roll Left", false},
      {"keyRollRight", Kind::Key, "", "Roll Right", false},
      {"keyPitchForward", Kind::Key, "", "Pitch Forward", false},
      {"keyPitchBackward", Kind::Key, "", "Pitch Backward", false},
      {"onscreenKeyboard", Kind::Switch, "", "Enable on-screen keyboard", false},
      {"axisYaw", Kind::Axis, "invertYaw", "Yaw", true},
      {"axisThrust", Kind::Axis, "invertThrust", "Thrust", true},
      {"axisRoll", Kind::Axis, "invertRoll", "Roll", true},
      {"axisPitch", Kind::Axis, "invertPitch", "Pitch", true},
      {"sensitivity", Kind::Sensitivity, "", "Sensitivity", false},
      {"axisCameraPan", Kind::Axis, "invertCameraPan", "Camera Pan", false},
      {"axisCameraTilt", Kind::Axis, "invertCameraTilt", "Camera Tilt", false},
      {"buttonCameraMode", Kind::Button, "", "Camera Mode (modifier)", false},
      {"buttonCameraAuto", Kind::Button, "", "Reset Camera", false},
      {"buttonZoomIn", Kind::Button, "", "Zoom In", false},
      {"buttonZoomOut", Kind::Button, "", "Zoom Out", false},
      {"buttonTakePhoto", Kind::Button, "", "Take Photo", false},
      {"buttonManualPosition", Kind::Button, "", "Position mode", false},
      {"buttonManualAltitude", Kind::Button, "", "Altitude mode", false},
      {"buttonManualAttitude", Kind::Button, "", "Attitude mode", false},
      {"virtualGamepad", Kind::Switch, "", "Enable Virtual Gamepad", false},
  };
  // The sections are flattened into one list, so that the order across their borders is checked
  // too: 9 + 4 + 3 + 5 + 3 + 1 = 25 rows.
  std::vector<const ControlsMappingRow*> rows;
  for (const ControlsMappingSection* section : page->sections())
    for (const ControlsMappingRow* row : section->rows()) rows.push_back(row);
  // The loop below runs to the page's row count and reads the table with the same index, so
  // unequal sizes must stop the test before it reads past the table's end.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rows[i]->bindingId(), expected[i].id);
    EXPECT_EQ(rows[i]->kind(), expected[i].kind);
    EXPECT_EQ(rows[i]->invertId(), expected[i].invertId);
    EXPECT_EQ(rows[i]->label(), QString::fromUtf8(expected[i].label));
    EXPECT_EQ(rows[i]->digitsOnly(), expected[i].digitsOnly);
    // Compares pointers: the lookup by id has to give the very row object that the section lists,
    // or signals and input would go to different rows.
    EXPECT_EQ(page->row(expected[i].id), rows[i]);
  }
  // An invert id belongs to its axis row as a second id and finds no row by itself.
  EXPECT_EQ(page->row("invertYaw"), nullptr);
}

// Each change, from the seeded mapping: what the changed rows show, and that no other row
// tells the page it changed.
TEST_F(ControlsMappingStateTest, AChangeRedrawsOnlyTheRowsThatShowIt) {
  const struct {
    const char* name;
    std::function<void(ControlsMappingState&)> act;
    // Each entry names a row and edits a copy of what it showed before the action. An empty list
    // states that the action redraws nothing, as when t is assigned to the key that already holds
    // t.
    std::vector<std::pair<const char*, std::function<void(ControlsMappingRowView&)>>> changed;
  } cases[] = {
      {"a key assigned", [](ControlsMappingState& p) { p.assignKey("keyYawLeft", "z"); },
       {{"keyYawLeft", [](ControlsMappingRowView& v) { v.keyText = "Z"; }}}},
      {"the same key again", [](ControlsMappingState& p) { p.assignKey("keyThrustUp", "t"); }, {}},
      // The camera-mode button's g and gamepad 103: g made a stick key leaves it the
      // gamepad's button alone.
      {"a button's letter made a stick key", [](ControlsMappingState& p) { p.assignKey("keyThrustUp", "g"); },
       {{"keyThrustUp", [](ControlsMappingRowView& v) { v.keyText = "G"; }},
        {"buttonCameraMode", [](ControlsMappingRowView& v) { v.buttonText = "btn 103"; }}}},
      {"a capture starts", [](ControlsMappingState& p) { p.startListening("keyRollRight"); },
       {{"keyRollRight", [](ControlsMappingRowView& v) { v.keyText = "Press key…"; v.waiting = true; }}}},
      {"an axis detection starts", [](ControlsMappingState& p) { p.startAxisDetect("axisRoll"); },
       {{"axisRoll", [](ControlsMappingRowView& v) { v.detecting = true; }}}},
      {"a button detection starts", [](ControlsMappingState& p) { p.startButtonDetect("buttonZoomIn"); },
       {{"buttonZoomIn", [](ControlsMappingRowView& v) { v.detecting = true; }}}},
      {"an axis inverted", [](ControlsMappingState& p) { p.toggleInvert("invertPitch"); },
       {{"axisPitch", [](ControlsMappingRowView& v) { v.inverted = false; }}}},
      {"a button cleared", [](ControlsMappingState& p) { p.clearButton("buttonZoomIn"); },
       {{"buttonZoomIn", [](ControlsMappingRowView& v) { v.buttonText = "—"; v.clearable = false; }}}},
      {"a button bound", [](ControlsMappingState& p) { p.updateGamepadButton("buttonManualAltitude", ButtonBinding::gamepad(0)); },
       {{"buttonManualAltitude", [](ControlsMappingRowView& v) { v.buttonText = "btn 0"; v.clearable = true; }}}},
      {"an axis number typed", [](ControlsMappingState& p) { p.setAxisText("axisThrust", "8"); },
       {{"axisThrust", [](ControlsMappingRowView& v) { v.fieldText = "8"; }}}},
      {"an axis text kept whole", [](ControlsMappingState& p) { p.setAxisText("axisThrust", "1,5"); },
       {{"axisThrust", [](ControlsMappingRowView& v) { v.fieldText = "1,5"; }}}},
      {"an axis text refused", [](ControlsMappingState& p) { p.updateGamepadAxis("axisThrust", "1,5"); },
       {{"axisThrust", [](ControlsMappingRowView& v) { v.errorText = "Enter a whole axis number, 0 or more"; }}}},
      {"the same axis number applied", [](ControlsMappingState& p) { p.updateGamepadAxis("axisYaw", "5"); }, {}},
      {"a sensitivity typed", [](ControlsMappingState& p) { p.setSensitivityText("2x"); },
       {{"sensitivity", [](ControlsMappingRowView& v) { v.fieldText = "2x"; }}}},
      {"a sensitivity stored", [](ControlsMappingState& p) { p.updateCameraSensitivity("3"); },
       {{"sensitivity", [](ControlsMappingRowView& v) { v.fieldText = "3.0"; }}}},
      {"the keyboard switch", [](ControlsMappingState& p) { p.setSwitch("onscreenKeyboard", true); },
       {{"onscreenKeyboard", [](ControlsMappingRowView& v) { v.checked = true; }}}},
      {"the gamepad switch", [](ControlsMappingState& p) { p.setSwitch("virtualGamepad", false); },
       {{"virtualGamepad", [](ControlsMappingRowView& v) { v.checked = false; }}}},
      {"no such switch", [](ControlsMappingState& p) { p.setSwitch("keyThrustUp", true); }, {}},
  };
  // A copy, not a reference: mapping() returns the holder's current value, which the cases change.
  const ControlsMapping seeded = mapping();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This destroys the page object; it is not the page's own reset(), which stores the defaults.
    // The old page goes before the seeded mapping is put back and a new one is made after it, so
    // no typed text, error or running detection passes from one case to the next.
    page.reset();
    holder->notifier().updateMapping(seeded);
    page = std::make_unique<ControlsMappingState>(*holder, gamepad.get(), &hub, clock);
    // The views and the spies are taken after the mapping was restored, so the restore itself is
    // not counted as a change by any spy.
    std::map<QString, ControlsMappingRowView> before;
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    for (const ControlsMappingSection* section : page->sections())
      for (const ControlsMappingRow* row : section->rows()) {
        before[row->bindingId()] = row->shown();
        spies[row->bindingId()] = std::make_unique<QSignalSpy>(row, &ControlsMappingRow::shownChanged);
      }
    c.act(*page);
    // Starts from the earlier views, so every row that the case doesn't name is expected to look
    // as it did.
    std::map<QString, ControlsMappingRowView> expected = before;
    for (const auto& [id, change] : c.changed) change(expected[id]);
    for (const auto& [id, view] : expected) {
      SCOPED_TRACE(id.toStdString());
      EXPECT_EQ(page->row(id)->shown(), view);
      // Checks both directions: a row whose view changed must have signalled, and a row whose view
      // is the same must have stayed silent. For a yaw-left key set to z, one row needs a count
      // above 0 and the other 24 need 0. Several signals for one change are allowed.
      EXPECT_EQ(spies[id]->count() > 0, !(view == before[id]));
    }
  }
}

// The pilot's taps and texts on a row reach the state under the row's own ids; an input
// a kind has no use for changes nothing.
TEST_F(ControlsMappingStateTest, TheRowsTakeThePilotsInputForTheirOwnBinding) {
  // A row passes on its own id, so the state's current wait must name exactly the row that was
  // pressed.
  page->row("keyPitchForward")->press();
  EXPECT_EQ(page->listeningId(), "keyPitchForward");
  page->row("axisCameraTilt")->detect();
  EXPECT_EQ(page->axisDetectId(), "axisCameraTilt");
  page->row("buttonCameraAuto")->detect();
  EXPECT_EQ(page->buttonDetectId(), "buttonCameraAuto");
  // All three waits are ended here, so that the empty ids checked at the end of the test speak of
  // the inputs of the wrong kind alone.
  page->cancelListening();
  page->cancelAxisDetect();
  page->cancelButtonDetect();

  // A running copy that gets the same changes by hand as the rows make. Comparing the whole
  // mapping afterwards also catches a row that wrote into another row's field.
  ControlsMapping expected = mapping();
  page->row("buttonTakePhoto")->clear();
  expected.gamepadButtonTakePhoto = ButtonBinding::none();
  page->row("axisRoll")->toggleInvert();
  expected.gamepadInvertRoll = !expected.gamepadInvertRoll;
  page->row("axisCameraPan")->editText("-4x");
  EXPECT_EQ(shown("axisCameraPan").fieldText, "-4x");
  // The text -4x has a letter after the number, so nothing is stored and the wording of the error
  // is the camera axis's, which allows numbers below 0.
  page->row("axisCameraPan")->applyText();  // refused, with the row's error
  EXPECT_EQ(shown("axisCameraPan").errorText, "Enter a whole axis number (below 0: none)");
  page->row("axisCameraPan")->editText("-4");
  // The edit alone removes the error, before the new text is applied.
  EXPECT_EQ(shown("axisCameraPan").errorText, "");
  page->row("axisCameraPan")->applyText();
  // The negative number is kept as typed and not turned into -1.
  expected.gamepadAxisCameraPan = -4;
  page->row("sensitivity")->editText("1.25");
  page->row("sensitivity")->applyText();
  expected.cameraSensitivity = 1.25;
  page->row("onscreenKeyboard")->setOn(true);
  expected.onscreenKeyboardEnabled = true;
  page->row("virtualGamepad")->setOn(false);
  expected.virtualGamepadEnabled = false;
  EXPECT_EQ(mapping(), expected);

  // Inputs of other kinds: no wait, no change.
  page->row("axisYaw")->press();
  // A key row has a capture by press() but no detection, so neither the axis nor the button wait
  // may start.
  page->row("keyThrustUp")->detect();
  page->row("axisYaw")->clear();
  page->row("buttonZoomIn")->toggleInvert();
  // The text 7 would be valid on an axis row. On a key row it must neither become a key nor remain
  // as something that can be applied.
  page->row("keyThrustUp")->editText("7");
  page->row("buttonZoomIn")->applyText();
  page->row("axisYaw")->setOn(true);
  EXPECT_TRUE(page->listeningId().isEmpty());
  EXPECT_TRUE(page->axisDetectId().isEmpty());
  EXPECT_TRUE(page->buttonDetectId().isEmpty());
  // The same expectation as before the seven inputs, so each of them left the mapping alone.
  EXPECT_EQ(mapping(), expected);
}

// The seeded values differ from the defaults in several rows, so the reset has something to put
// back. The texts are written out here rather than taken from defaults(), which pins the built-in
// mapping itself.
TEST_F(ControlsMappingStateTest, ResetShowsTheBuiltInMappingAndTheIndicatorFor2s) {
  runTask(page->reset());
  const char* keys[][2] = {{"keyThrustUp", "R"}, {"keyThrustDown", "F"},   {"keyYawLeft", "Q"},
                           {"keyYawRight", "E"}, {"keyRollLeft", "A"},     {"keyRollRight", "D"},
                           {"keyPitchForward", "W"}, {"keyPitchBackward", "S"}};
  for (auto& k : keys) EXPECT_EQ(page->keyText(k[0]), k[1]) << k[0];
  // Yaw and camera pan share axis 0, and thrust and camera tilt share axis 1: the built-in mapping
  // uses a number twice, so a check for unique axes would refuse it.
  const char* axes[][2] = {{"axisYaw", "0"},  {"axisThrust", "1"},    {"axisRoll", "17"},
                           {"axisPitch", "11"}, {"axisCameraPan", "0"}, {"axisCameraTilt", "1"}};
  for (auto& a : axes) EXPECT_EQ(page->axisText(a[0]), a[1]) << a[0];
  EXPECT_EQ(shown("axisYaw").inverted, false);
  EXPECT_EQ(shown("axisThrust").inverted, true);
  EXPECT_EQ(shown("axisRoll").inverted, false);
  EXPECT_EQ(shown("axisPitch").inverted, true);
  EXPECT_EQ(shown("axisCameraPan").inverted, false);
  EXPECT_EQ(shown("axisCameraTilt").inverted, true);
  // The first four are bound to a letter and to the gamepad button with that letter's character
  // code: g is 103, m is 109, h is 104 and i is 105. The other four are unbound.
  const char* buttons[][2] = {{"buttonCameraMode", "G / btn 103"}, {"buttonCameraAuto", "M / btn 109"},
                              {"buttonZoomIn", "H / btn 104"},     {"buttonZoomOut", "I / btn 105"},
                              {"buttonTakePhoto", "—"},        {"buttonManualPosition", "—"},
                              {"buttonManualAltitude", "—"},   {"buttonManualAttitude", "—"}};
  for (auto& b : buttons) EXPECT_EQ(shown(b[0]).buttonText, b[1]) << b[0];
  EXPECT_EQ(page->sensitivityText(), "1.0");
  EXPECT_TRUE(page->onscreenKeyboardEnabled());
  EXPECT_FALSE(page->virtualGamepadEnabled());
  // Reads the database back, since the rows alone would look right even if the reset had not been
  // saved. The wait inside stored() advances the clock by 0 ms, so the two seconds measured below
  // still start at the reset.
  EXPECT_EQ(stored(), ControlsMapping::defaults());

  EXPECT_TRUE(page->saved());
  // Tests both sides of the limit: on at 1999 ms, off at exactly 2000 ms.
  clock.advance(Millis(1999));
  EXPECT_TRUE(page->saved());
  clock.advance(Millis(1));
  EXPECT_FALSE(page->saved());
}

// The second change comes at 1000 ms, so the indicator is still on at 2999 ms after the first. Had
// the first timer been left running, it would have gone off at 2000 ms. It ends at 3000 ms, which
// is 2000 ms after the second change.
TEST_F(ControlsMappingStateTest, EachChangeRestartsTheTwoSeconds) {
  page->toggleInvert("invertYaw");
  clock.advance(Millis(1000));
  page->toggleInvert("invertYaw");
  clock.advance(Millis(1999));
  EXPECT_TRUE(page->saved());
  clock.advance(Millis(1));
  EXPECT_FALSE(page->saved());
  EXPECT_FALSE(mapping().gamepadInvertYaw);  // toggled twice
}

// Every operation that changes a field applies at once, stores the mapping and shows the
// indicator; every refused input changes, stores and shows nothing.
TEST_F(ControlsMappingStateTest, ChangesApplyAtOnceAndRefusedInputsDoNothing) {
  struct Case {
    const char* name;
    std::function<void(ControlsMappingState&)> act;
    // An empty function converts to false, and the loop uses that both to skip the edit and to
    // expect no indicator.
    std::function<void(ControlsMapping&)> expect;  // null: refused
  };
  // The cases share one page and build on each other, so their order matters: the mapping left by
  // one is the starting point of the next. They also show what is accepted without question, such
  // as axis 123456 or a w that the pitch-forward key already holds.
  const std::vector<Case> cases = {
      {"camera axis -1", [](auto& p) { p.updateGamepadAxis("axisCameraPan", "-1"); },
       [](auto& m) { m.gamepadAxisCameraPan = -1; }},
      {"any whole axis", [](auto& p) { p.updateGamepadAxis("axisRoll", "123456"); },
       [](auto& m) { m.gamepadAxisRoll = 123456; }},
      {"empty axis text", [](auto& p) { p.updateGamepadAxis("axisRoll", ""); }, nullptr},
      {"lone minus", [](auto& p) { p.updateGamepadAxis("axisCameraPan", "-"); }, nullptr},
      {"axis id of no field", [](auto& p) { p.updateGamepadAxis("axisZoom", "3"); }, nullptr},
      {"same letter twice", [](auto& p) { p.assignKey("keyYawLeft", "w"); },
       [](auto& m) { m.keyYawLeft = "w"; }},
      {"key id of no field", [](auto& p) { p.assignKey("keyJump", "j"); }, nullptr},
      {"clear a button", [](auto& p) { p.clearButton("buttonTakePhoto"); },
       [](auto& m) { m.gamepadButtonTakePhoto = ButtonBinding::none(); }},
      {"button number", [](auto& p) { p.updateGamepadButton("buttonManualAltitude", ButtonBinding::gamepad(0)); },
       [](auto& m) { m.gamepadButtonManualAltitude = ButtonBinding::gamepad(0); }},
      {"invert", [](auto& p) { p.toggleInvert("invertCameraTilt"); },
       [](auto& m) { m.gamepadInvertCameraTilt = false; }},
      {"invert of no field", [](auto& p) { p.toggleInvert("axisYaw"); }, nullptr},
      {"sensitivity", [](auto& p) { p.updateCameraSensitivity("2.25"); },
       [](auto& m) { m.cameraSensitivity = 2.25; }},
      {"sensitivity 0", [](auto& p) { p.updateCameraSensitivity("0"); }, nullptr},
      {"sensitivity dot", [](auto& p) { p.updateCameraSensitivity("."); }, nullptr},
      {"on-screen keyboard", [](auto& p) { p.setOnscreenKeyboardEnabled(true); },
       [](auto& m) { m.onscreenKeyboardEnabled = true; }},
      {"virtual gamepad", [](auto& p) { p.setVirtualGamepadEnabled(false); },
       [](auto& m) { m.virtualGamepadEnabled = false; }},
  };
  for (const Case& c : cases) {
    const ControlsMapping before = mapping();
    // A refused input is compared with what the store held before it, not with the held mapping.
    // This also works before the first save, when stored() may find no row and return a
    // default-constructed mapping.
    const ControlsMapping storedBefore = stored();
    clock.advance(Millis(5000));  // the indicator of the previous case is gone
    ASSERT_FALSE(page->saved());
    c.act(*page);
    ControlsMapping expected = before;
    if (c.expect) c.expect(expected);
    // The mapping and the indicator are checked before stored() waits for the save, which proves
    // that a change takes effect without waiting for the database.
    EXPECT_EQ(mapping(), expected) << c.name;
    EXPECT_EQ(page->saved(), bool(c.expect)) << c.name;
    EXPECT_EQ(stored(), c.expect ? expected : storedBefore) << c.name;
  }
  // Both keys show W after the case that assigned it twice: giving a letter to one stick key
  // doesn't take it from another.
  EXPECT_EQ(page->keyText("keyYawLeft"), "W");
  EXPECT_EQ(page->keyText("keyPitchForward"), "W");
  EXPECT_EQ(shown("buttonTakePhoto").buttonText, "—");
  EXPECT_EQ(shown("buttonTakePhoto").clearable, false);
  // Holds for the whole loop: a refused input is not sent to the user's error reports.
  EXPECT_TRUE(reports.empty());
}

TEST_F(ControlsMappingStateTest, AFailedStoreIsReportedAndTheChangeStaysWithItsIndicator) {
  // The trigger aborts each insert into the table while reads still work, so the save fails inside
  // the real database and not in a substitute.
  Status s = runTask(folder.db->execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON controls_mapping BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // Without the trigger the save would succeed and the checks below would fail for a misleading
  // reason, so the test stops here.
  ASSERT_TRUE(s.ok()) << s.error()->format();
  page->assignKey("keyRollLeft", "z");
  // The save has not been waited for yet: the change and its indicator don't depend on how it
  // ends.
  EXPECT_EQ(mapping().keyRollLeft, "z");
  EXPECT_TRUE(page->saved());
  (void)stored();
  // The stored() call above waits for the save to end, so its failure has been reported by now,
  // and exactly once.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Failed to save controls mapping");
  // The held mapping isn't rolled back, so the pilot goes on with z although the database has
  // refused it.
  EXPECT_EQ(mapping().keyRollLeft, "z");
}

TEST_F(ControlsMappingStateTest, FieldTextsFollowTheirRulesAndTheStoredValue) {
  // An axis text is kept as typed (a character cut would join the digits around it) and
  // refused with the row's error when it is no whole number of its field; an edit clears it.
  EXPECT_EQ(page->setAxisText("axisYaw", "-3"), "-3");
  page->applyAxisText("axisYaw");  // a flight axis takes no "-"
  EXPECT_EQ(mapping().gamepadAxisYaw, 5);
  // A refused text stays in the field, so the pilot can correct it, while the mapping keeps the
  // seeded 5.
  EXPECT_EQ(page->axisText("axisYaw"), "-3");
  EXPECT_EQ(page->axisError("axisYaw"), "Enter a whole axis number, 0 or more");
  EXPECT_EQ(page->setAxisText("axisCameraPan", "-1x"), "-1x");
  page->applyAxisText("axisCameraPan");
  EXPECT_EQ(page->axisError("axisCameraPan"), "Enter a whole axis number (below 0: none)");
  EXPECT_EQ(page->setAxisText("axisCameraPan", "-1"), "-1");
  EXPECT_EQ(page->axisError("axisCameraPan"), "");
  page->applyAxisText("axisCameraPan");
  EXPECT_EQ(mapping().gamepadAxisCameraPan, -1);
  EXPECT_EQ(page->axisError("axisCameraPan"), "");
  page->setAxisText("axisYaw", "3");
  // The error left by the refused -3 goes with the edit; the 3 itself has not been applied.
  EXPECT_EQ(page->axisError("axisYaw"), "");
  // A typed, unapplied number stays while other fields change...
  page->toggleInvert("invertYaw");
  // The field shows the typed 3 while the mapping still holds 5. Redrawing it from the mapping on
  // every change would lose what the pilot is typing.
  EXPECT_EQ(page->axisText("axisYaw"), "3");
  // ...and is replaced when its axis number changes.
  page->updateGamepadAxis("axisYaw", "9");
  EXPECT_EQ(page->axisText("axisYaw"), "9");

  // A number half typed must survive in the field. Applied, it reads as 0, which is outside the
  // range, so the stored 0.5 stays.
  page->setSensitivityText("0.");
  EXPECT_EQ(page->sensitivityText(), "0.");
  page->applySensitivityText();  // refused: the field keeps the typed text
  EXPECT_EQ(page->sensitivityText(), "0.");
  EXPECT_EQ(mapping().cameraSensitivity, 0.5);
  EXPECT_EQ(page->sensitivityError(), "Enter a number above 0 and up to 10");
  // The text is kept as typed (a character cut would join the digits around it) and
  // read with the pilot's own mark; an edit clears the error.
  page->setSensitivityText("2,50x");
  EXPECT_EQ(page->sensitivityText(), "2,50x");
  EXPECT_EQ(page->sensitivityError(), "");
  page->applySensitivityText();
  EXPECT_EQ(mapping().cameraSensitivity, 0.5);
  EXPECT_NE(page->sensitivityError(), "");
  page->setSensitivityText("2,50");
  page->applySensitivityText();
  // The comma is read as the decimal mark: 2,50 becomes 2.5 and not 250.
  EXPECT_EQ(mapping().cameraSensitivity, 2.5);
  EXPECT_EQ(page->sensitivityError(), "");
  EXPECT_EQ(page->sensitivityText(), "2.5");  // the stored value's text
  page->setSensitivityText("7");
  page->toggleInvert("invertYaw");  // sensitivity unchanged: the typed text stays
  // The typed text is replaced when the sensitivity itself changes, not at each change of the
  // mapping.
  EXPECT_EQ(page->sensitivityText(), "7");
}

TEST_F(ControlsMappingStateTest, TheScreenMakesAStateOwnedByThePageOnceSettingsAreInstalled) {
  // Both services are declared before the container that gets their addresses, so they are
  // destroyed after it.
  AppConfigDbService configDb(folder.db, clock);
  FlightRulesDbService rulesDb(folder.db, clock);
  StateContainer container(clock);
  ControlsMappingScreen screen(&container, gamepad.get(), &hub);
  QObject pageItem;
  EXPECT_FALSE(screen.available());
  // Before the settings are installed there is no mapping to show, so the screen gives null and
  // its caller has to expect that. A screen with no container at all does the same.
  EXPECT_EQ(screen.create(&pageItem), nullptr);
  EXPECT_EQ(ControlsMappingScreen(nullptr, nullptr, nullptr).create(&pageItem), nullptr);

  ControlsMapping seeded = ControlsMapping::defaults();
  seeded.keyYawLeft = "j";
  // The container gets a mapping of its own with j for yaw left, apart from the fixture's holder,
  // so the J checked below shows which of the two the new state reads.
  container.installSettings({AppConfig{}, seeded, FlightRules{}, &configDb, mappingDb, &rulesDb});
  ASSERT_TRUE(screen.available());
  // Without a page there would be no parent to own the state, so none is made.
  EXPECT_EQ(screen.create(nullptr), nullptr);
  // A QPointer turns null when the object is deleted, so the test can hold the state without
  // owning it.
  QPointer<ControlsMappingState> made = screen.create(&pageItem);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->parent(), &pageItem);
  EXPECT_EQ(made->keyText("keyYawLeft"), "J");
  made->startAxisDetect("axisYaw");
  // The fixture's own page has no detection running, so this listener is the new state's, and its
  // absence after the delete shows that the state removed it.
  EXPECT_TRUE(gamepad->events().hasListeners());
  delete made.data();  // the page goes: its waits end with it
  EXPECT_FALSE(gamepad->events().hasListeners());
  container.dispose();
}

}  // namespace controls_mapping_state
