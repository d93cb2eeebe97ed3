// The controls mapping page's state over a real app.db: what the tests of its rows and
// of its key, axis and button capture open.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kelvane/app/settings/controls_mapping/controls_mapping_state.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/run_task.h"
#include "testkit/station/temp_app_folder.h"

namespace controls_mapping_state {

// A real app.db with the mapping notifier over it, the page state, a gamepad event
// service without a native channel (tests add events to its stream) and a key hub.
class ControlsMappingStateTest : public ::testing::Test {
 protected:
  ControlsMappingStateTest() {
    reportsSub = reporter.listen([this](const UserErrorReport& r) { reports.push_back(r); });
    ControlsMapping initial = ControlsMapping::defaults();
    initial.keyThrustUp = "t";
    initial.gamepadAxisYaw = 5;
    initial.gamepadInvertThrust = false;
    initial.gamepadButtonZoomIn = ButtonBinding::gamepad(7);
    initial.gamepadButtonTakePhoto = ButtonBinding::gamepad(3);
    initial.cameraSensitivity = 0.5;
    initial.onscreenKeyboardEnabled = false;
    initial.virtualGamepadEnabled = true;
    holder = std::make_unique<ControlsMappingNotifierProvider>(
        std::make_unique<ControlsMappingNotifier>(initial, *mappingDb, reporter));
    gamepad = std::make_unique<GamepadEventsService>(nullptr, &hub);
    Status g = gamepad->initialize();
    EXPECT_TRUE(g.ok());
    page = std::make_unique<ControlsMappingState>(*holder, gamepad.get(), &hub, clock);
  }
  ~ControlsMappingStateTest() override {
    page.reset();
    stored();
  }

  const ControlsMapping& mapping() const { return holder->value(); }
  // What the row of that id shows now (a failed lookup shows as an empty row).
  ControlsMappingRowView shown(const QString& id) const {
    const ControlsMappingRow* row = page->row(id);
    EXPECT_NE(row, nullptr) << id.toStdString();
    return row ? row->shown() : ControlsMappingRowView{};
  }
  // What the store holds once every save started so far has ended.
  ControlsMapping stored() {
    auto row = runTask(mappingDb->getMapping());
    settle();
    return row.ok() && row.value() ? *row.value() : ControlsMapping{};
  }
  void settle() { clock.advance(Millis(0)); }
  void axisEvent(int axis, double value) { gamepad->events().add(GamepadEvent::axis(1, axis, value, 0)); }
  void buttonEvent(int64_t code, double value) { gamepad->events().add(GamepadEvent::button(1, code, value, 0)); }

  FakeClock clock;
  UserReporter reporter{clock};
  TempAppFolder folder{clock};
  ControlsMappingDbService* mappingDb = folder.mappingDb.get();
  std::unique_ptr<ControlsMappingNotifierProvider> holder;
  KeyEventHub hub{clock};
  std::unique_ptr<GamepadEventsService> gamepad;
  std::unique_ptr<ControlsMappingState> page;
  std::vector<UserErrorReport> reports;
  Subscription reportsSub;
};

}  // namespace controls_mapping_state
