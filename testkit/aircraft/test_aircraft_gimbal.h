#pragma once
// The test aircraft's gimbal camera (test_aircraft.cpp): what it reports in its gimbal
// status follows what the station sends, as a real gimbal's would. It starts in the
// automatic camera mode at zoom 1, level and looking ahead, in day light. The camera mode
// is the last one the set-camera-mode command named; the manual set points (yaw, pitch,
// zoom) are taken only in the manual mode, the light mode (bits 1 to 3 of the flags) in
// either. A tracking request at a point sets the tracking flag and a direction towards
// the ground ahead; the request at (-1, -1) clears it.
#include <cmath>
#include <cstdint>

#include "zelkora/types/manet/camera_manual_control_gen.h"
#include "zelkora/types/manet/gimbal_camera_status_gen.h"
#include "zelkora/types/manet/start_tracking_gen.h"

struct TestAircraftGimbal {
  CameraMode mode = CameraMode::mode_auto;
  uint16_t zoom = 100;
  double yawRad = 0;
  double pitchRad = 0;
  CameraControlFlags flags = CameraControlFlags().set(CameraControlFlags::light_day);

  // Whether anything the status reports changed.
  bool take(const CameraManualControl& m) {
    const TestAircraftGimbal before = *this;
    if (mode == CameraMode::manual) {
      zoom = m.zoom;
      yawRad = m.x_sp;
      pitchRad = m.y_sp;
    }
    constexpr uint16_t kLightBits = (1u << CameraControlFlags::light_day) | (1u << CameraControlFlags::light_night) |
                                    (1u << CameraControlFlags::thermal);
    flags.value = uint16_t((flags.value & ~kLightBits) | (m.flags.value & kLightBits));
    return before.zoom != zoom || before.yawRad != yawRad || before.pitchRad != pitchRad || before.flags != flags;
  }
  void take(const StartTracking& t) {
    if (t.x == -1 && t.y == -1) {
      flags.clear(CameraControlFlags::tracking);
    } else {
      flags.set(CameraControlFlags::tracking);
    }
  }

  GimbalCameraStatus status() const {
    GimbalCameraStatus s;
    s.camera_mode = mode;
    s.x_sp = yawRad;
    s.y_sp = pitchRad;
    s.zoom_sp = zoom;
    // The gimbal's attitude: yaw about down, then pitch about east (Q15).
    const double cy = std::cos(yawRad / 2), sy = std::sin(yawRad / 2);
    const double cp = std::cos(pitchRad / 2), sp = std::sin(pitchRad / 2);
    auto q15 = [](double v) { return int16_t(std::lround(v * 32767)); };
    s.att_q_ned_sp = {q15(cy * cp), q15(-sy * sp), q15(cy * sp), q15(sy * cp)};
    s.zoom = zoom;
    s.flags = flags;
    // North, east, down: 30 degrees below the horizon, straight ahead.
    if (flags.has(CameraControlFlags::tracking)) s.track_vec = {0.866, 0.0, 0.5};
    return s;
  }
};
