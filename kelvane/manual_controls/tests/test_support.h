#pragma once
// Fakes of the aircraft side and a log reader for the manual-control tests.

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/async/completer.h"
#include "common/async/stream.h"
#include "common/logger/logger.h"
#include "kelvane/manual_controls/vehicle_link.h"

// The values no stick, axis or camera command may pass on.
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The process logger writes to one file per test binary; each test reads what was
// written after its own mark.
class LogCapture {
 public:
  LogCapture() : _path(path()), _mark(QFile(_path).size()) {}
  // Started before any test logs (see kLogStarted below).
  static QString path() {
    static QTemporaryDir dir;
    static const bool started = [] {
      initLogger(dir.filePath("test.log").toStdString());
      setLoggerLevel(LogLevel::fine);
      return true;
    }();
    (void)started;
    return dir.filePath("test.log");
  }
  std::string text() const {
    QFile f(_path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    f.seek(_mark);
    return f.readAll().toStdString();
  }
  bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
  size_t count(const std::string& needle) const {
    std::string t = text();
    size_t n = 0;
    for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) ++n;
    return n;
  }

 private:
  QString _path;
  qint64 _mark = 0;
};

inline const bool kLogStarted = !LogCapture::path().isEmpty();

struct CameraSend {
  double xSp, ySp;
  uint16_t zoom;
  CameraControlFlags flags;
};

class FakeVehicleLink : public VehicleLink {
 public:
  bool isAlive = true;
  std::vector<std::array<int16_t, 4>> manualSends;
  std::vector<CameraSend> cameraSends;
  std::vector<SetTargetLla> targetSends;
  std::vector<ControlMode> modeRequests;
  std::vector<CameraMode> cameraModeRequests;
  std::vector<Completer<Unit>> cameraModeReplies;  // one per request, completed by the test
  int photoRequests = 0;
  Status modeResult;
  Status photoResult;

  BroadcastStream<VehicleStatus> statuses;
  BroadcastStream<VehiclePosition> positions;
  BroadcastStream<GimbalCameraStatus> gimbal;
  BroadcastStream<VideoState> videoStates;

  bool alive() const override { return isAlive; }
  void sendManualControl(std::array<int16_t, 4> c) override { manualSends.push_back(c); }
  void sendCameraManualControl(double x, double y, uint16_t z, CameraControlFlags f) override {
    cameraSends.push_back({x, y, z, f});
  }
  void sendSetTargetLla(const SetTargetLla& t) override { targetSends.push_back(t); }
  Task<Status> setMode(ControlMode m) override {
    modeRequests.push_back(m);
    return ready(modeResult);
  }
  Task<Status> setCameraMode(CameraMode m) override {
    cameraModeRequests.push_back(m);
    Completer<Unit> reply;
    cameraModeReplies.push_back(reply);
    return waitFor(reply);
  }
  Task<Status> takePhoto() override {
    ++photoRequests;
    return ready(photoResult);
  }
  Subscription listenVehicleStatus(Listener<VehicleStatus> fn, ErrorListener) override { return statuses.listen(fn); }
  Subscription listenVehiclePosition(Listener<VehiclePosition> fn, ErrorListener) override {
    return positions.listen(fn);
  }
  Subscription listenGimbalStatus(Listener<GimbalCameraStatus> fn, ErrorListener) override { return gimbal.listen(fn); }
  Subscription listenVideoState(Listener<VideoState> fn, ErrorListener) override { return videoStates.listen(fn); }

  // Fails every reply the test left unanswered, as a closed link does. The coroutines
  // waiting on a reply hold this link (and the actor's captures) until they resume, and
  // the link holds the reply: unanswered, they keep each other alive past the test.
  // Fixtures call it before their actors go; replies made on the way are failed too.
  void failPending() { failAll(cameraModeReplies); }

  static void failAll(std::vector<Completer<Unit>>& replies) {
    while (!replies.empty()) {
      for (auto& r : std::exchange(replies, {})) r.fail(makeInternalError("FakeVehicleLink: closed unanswered"));
    }
  }
  static Task<Status> ready(Status s) { co_return s; }
  static Task<Status> waitFor(Completer<Unit> reply) {
    Result<Unit> r = co_await reply.wait();
    co_return r.ok() ? Status() : Status(r.error());
  }
};

class FakeFlights : public FlightOperations {
 public:
  int starts = 0;
  int finishes = 0;
  std::vector<Completer<Unit>> replies;  // when hold is set, each call waits for its reply
  bool hold = false;
  Status result;  // what each call yields when it does not hold

  // The arm, as the station's arm sequence ends in it (not a FlightOperations call).
  Task<Status> startFlight() {
    ++starts;
    return answer();
  }
  Task<Status> finishFlight() override {
    ++finishes;
    return answer();
  }
  // As FakeVehicleLink::failPending.
  void failPending() { FakeVehicleLink::failAll(replies); }

 private:
  Task<Status> answer() {
    if (!hold) return FakeVehicleLink::ready(result);
    Completer<Unit> c;
    replies.push_back(c);
    return FakeVehicleLink::waitFor(c);
  }
};

// An arm sequence over the fake as the station's ends: the arm, refused in the pilot's
// words ("Failed to arm drone", the error as cause).
inline Task<Status> armByTheStationsSequence(std::shared_ptr<FakeFlights> flights) {
  Status armed = co_await flights->startFlight();
  if (!armed.ok()) co_return makeUserError("Failed to arm drone", armed.error());
  co_return armed;
}

// Fails a fake's unanswered replies when the scope ends; declared after the actors that
// wait on them, so that they still live when their coroutines resume.
template <typename Fake>
struct FailPendingAtEnd {
  std::shared_ptr<Fake> fake;
  ~FailPendingAtEnd() { fake->failPending(); }
};
