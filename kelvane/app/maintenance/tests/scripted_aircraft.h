#pragma once
// An aircraft for the maintenance pages whose every answer the test gives: each call is
// recorded and waits on its own Completer until the test completes or fails it.

#include <utility>
#include <vector>

#include "common/async/completer.h"
#include "kelvane/app/maintenance/maintenance_aircraft.h"

class ScriptedAircraft : public MaintenanceAircraft {
 public:
  std::vector<Completer<ParameterTable>> reads;
  std::vector<ParameterValue> sets;
  std::vector<Completer<Unit>> setReplies;
  std::vector<SensorType> sensorCommands;
  std::vector<std::pair<CameraCommand, bool>> cameraCommands;
  std::vector<Completer<Unit>> commandReplies;

  // Ends every call still waiting (with an error), so that no caller stays suspended.
  void failPending() {
    const ErrorPtr gone = makeInternalError("Test aircraft gone");
    for (auto& c : reads) c.fail(gone);
    for (auto& c : setReplies) c.fail(gone);
    for (auto& c : commandReplies) c.fail(gone);
  }

  Task<Result<ParameterTable>> getAllParameters() override {
    reads.emplace_back();
    return waitTable(reads.back());
  }
  Task<Status> setParameter(ParameterValue value) override {
    sets.push_back(std::move(value));
    setReplies.emplace_back();
    return waitStatus(setReplies.back());
  }
  Task<Status> sendSensorCalibrationCommand(SensorType sensor) override {
    sensorCommands.push_back(sensor);
    commandReplies.emplace_back();
    return waitStatus(commandReplies.back());
  }
  Task<Status> sendCameraCommand(CameraCommand command, bool on) override {
    cameraCommands.emplace_back(command, on);
    commandReplies.emplace_back();
    return waitStatus(commandReplies.back());
  }

 private:
  static Task<Result<ParameterTable>> waitTable(Completer<ParameterTable> c) {
    Result<ParameterTable> r = co_await c.wait();
    co_return r;
  }
  static Task<Status> waitStatus(Completer<Unit> c) {
    Result<Unit> r = co_await c.wait();
    if (!r.ok()) co_return Status(r.error());
    co_return Status();
  }
};
