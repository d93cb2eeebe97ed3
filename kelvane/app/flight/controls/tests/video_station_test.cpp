// The video view and the camera buttons on the rendered flight screen over the real
// station: the aircraft's H.264 frames through the video gate onto the screen, the
// camera gestures reaching the camera-control actor, the camera buttons, and the time
// from a complete frame to the picture on the window next to bare decode (printed, not
// asserted). KELVANE_FLIGHT_VIDEO_SCREENSHOT=<file.png> saves the screen with video.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QWheelEvent>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "kelvane/video_gate/video_controllers/codec_library.h"
#include "varsk_transport/src/aes_cipher.h"
#include "kelvane/manual_controls/camera_control_actor.h"
#include "kelvane/app/flight/controls/tests/controls_station_fixture.h"
#include "kelvane/app/flight/controls/control_items.h"
#include "kelvane/app/flight/controls/flight_controls_rules.h"
#include "kelvane/app/flight/controls/video_frame_picture.h"
#include "kelvane/app/aircraft_state/aircraft_state.h"
#include "zelkora/types/manet/gimbal_camera_status_gen.h"
#include "testkit/video/test_clip.h"
#include "testkit/station/window_picture.h"
#include "testkit/video/mapped_libraries.h"
#include "testkit/video/video_sender.h"
#include "zelkora/types/manet/vehicle_position_gen.h"

namespace {

class VideoOnTheStation : public FlightControlsOnTheStation {
 protected:
  using FlightControlsOnTheStation::FlightControlsOnTheStation;
  std::optional<VideoSize> videoSize() { return fs.station->services().droneVideoController().videoSize().value(); }
  // Sends the clip through the video gate as the aircraft does, each frame acknowledged.
  void sendClip(const std::vector<EncodedFrame>& clip) {
    Result<Bytes> key = decodeHexStrict(FlightStation::kKeyHex);
    ASSERT_TRUE(key.ok());
    auto cipher = AesGcmCipher::fromKey(key.value());
    ASSERT_TRUE(cipher.ok());
    VideoSender sender(VideoFragmenter(FlightStation::kAircraft, 0, cipher.value(), 1200), LinkFaults{},
                       uint16_t(fs.station->services().config().videoGatePort));
    ASSERT_TRUE(sender.bind());
    int64_t ts = 0;
    for (const EncodedFrame& f : clip) {
      sender.sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(f.data, f.keyFrame, ts)), ts);
      ts += 33'333;
      for (int round = 0; round < 10 && sender.unacknowledged() > 0; ++round) {
        pumpEventsUntil([&] { return sender.unacknowledged() == 0; }, 100);
        if (sender.unacknowledged() > 0) sender.resendUnacknowledged();
      }
    }
  }
  static bool isBlack(QRgb c) { return qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8; }
};

// Away from the buttons, the horizon and the inset.
const QPoint kProbe(900, 250);

TEST_F(VideoOnTheStation, TheAircraftsFramesAppearOnTheScreenWithNoMediaBackend) {
  ASSERT_NE(fs.item("videoFramePicture"), nullptr);
  EXPECT_TRUE(isBlack(fs.grab().pixel(kProbe)));  // no video yet: black
  auto clip = encodeTestClipH264(320, 240, 12, 6);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  sendClip(*clip);
  ASSERT_TRUE(pumpEventsUntil([&] { return videoSize() == VideoSize{320, 240}; }, 10000));
  ASSERT_TRUE(pumpEventsUntil([&] { return !isBlack(fs.grab().pixel(kProbe)); }, 5000));
  // Our own item paints the picture on the software scene graph: Qt Multimedia's media
  // backend, which a video sink starts, has no part in it, nor the module that feeds a sink.
  EXPECT_EQ(gstreamerLibrariesMapped(), 0);
  EXPECT_EQ(videoSinkModuleMapped(), 0);

  // Now the decoded size decides the tracking pixel: 320 × 240 covering 1280 × 800 is
  // scaled by 5 (40 px cropped above and below), so (640, 400) is (160, 120).
  static QPointingDevice* touch = QTest::createTouchDevice();
  QTest::touchEvent(window(), touch).press(0, QPoint(640, 400));
  QTest::touchEvent(window(), touch).release(0, QPoint(640, 400));
  ASSERT_TRUE(fs.advanceUntil([&] { return !trackings().empty(); }));
  EXPECT_EQ(trackings().front().x, 160);
  EXPECT_EQ(trackings().front().y, 120);

  if (const QByteArray path = qgetenv("KELVANE_FLIGHT_VIDEO_SCREENSHOT"); !path.isEmpty()) {
    VehicleStatus s;
    s.flags.set(VehicleStatusFlags::armed);
    s.current_mode = 3;
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
    ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("landButton")->isVisible(); }));
    enableVirtualGamepad();
    sendClip(*clip);
    pumpEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(fs.grab().save(QString::fromLocal8Bit(path)));
  }
}

TEST_F(VideoOnTheStation, DragTurnsTheCameraAndTheWheelZooms) {
  CameraControlActor& camera = fs.station->services().cameraControlActor();
  ASSERT_TRUE(camera.isRunning());
  const double yaw0 = camera.yawDeg(), pitch0 = camera.pitchDeg();
  const QPoint from(900, 300);
  QTest::mousePress(window(), Qt::LeftButton, {}, from);
  QTest::mouseMove(window(), from + QPoint(3, 0));    // below the threshold: not applied
  QTest::mouseMove(window(), from + QPoint(10, 0));   // a drag from here on
  QTest::mouseMove(window(), from + QPoint(138, 80));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(138, 80));
  // Degrees per pixel unknown: the zoomed fields of view (63.7 × 38.5 at zoom 1) over the view.
  const double fovH = CameraControlActor::fovZoom(63.7, camera.zoom());
  const double fovV = CameraControlActor::fovZoom(38.5, camera.zoom());
  // The update that starts the drag is applied (3 → 10), the one below the threshold not.
  EXPECT_NEAR(camera.yawDeg() - yaw0, -(135.0 / 1280) * fovH, 1e-6);
  EXPECT_NEAR(camera.pitchDeg() - pitch0, (80.0 / 800) * fovV, 1e-6);
  EXPECT_TRUE(trackings().empty());  // a mouse drag never tracks

  // One 15° notch up of a default wheel (three lines, 120 eighths of a degree) is a
  // 100 px scroll: axisZoom +2, two notches +4. A touchpad's 50 px down, with its own
  // angle, is axisZoom −1.
  if (QGuiApplication::styleHints()->wheelScrollLines() != 3) {
    GTEST_SKIP() << "the desktop's wheel does not scroll 3 lines";
  }
  struct Wheel {
    QPoint pixels, angle;
    double axis;
  };
  for (const Wheel& w : {Wheel{QPoint(), QPoint(0, 120), 2}, Wheel{QPoint(), QPoint(0, 240), 4},
                         Wheel{QPoint(0, -50), QPoint(0, -60), -1}}) {
    const double zoom0 = camera.zoom();
    QWheelEvent wheel(QPointF(900, 300), QPointF(900, 300), w.pixels, w.angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &wheel);
    EXPECT_NEAR(camera.zoom(), CameraControlActor::clampZoom(zoom0 * std::exp(0.086 * w.axis)), 1e-9) << w.axis;
  }
}

TEST_F(VideoOnTheStation, APinchZoomsByItsScaleAndTouchTapsStopOnceAMouseWasSeen) {
  CameraControlActor& camera = fs.station->services().cameraControlActor();
  static QPointingDevice* touch = QTest::createTouchDevice();
  const double target0 = camera.targetZoom();
  // Two fingers 100 px apart, spread to 150 px: scale 1.5.
  QTest::touchEvent(window(), touch).press(0, QPoint(850, 300)).press(1, QPoint(950, 300));
  QTest::touchEvent(window(), touch).move(0, QPoint(825, 300)).move(1, QPoint(975, 300));
  ASSERT_TRUE(pumpEventsUntil([&] { return camera.targetZoom() != target0; }, 2000));
  EXPECT_NEAR(camera.targetZoom(), CameraControlActor::clampZoom(target0 * 1.5), 1e-9);
  QTest::touchEvent(window(), touch).release(0, QPoint(825, 300)).release(1, QPoint(975, 300));
  pumpEventsUntil([] { return false; }, 100);
  EXPECT_TRUE(trackings().empty());  // a pinch is no tap

  // One mouse press on the view: from then on touch taps neither start nor stop tracking.
  QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(700, 500));
  QTest::touchEvent(window(), touch).press(0, QPoint(640, 400));
  QTest::touchEvent(window(), touch).release(0, QPoint(640, 400));
  fs.advanceUntil([] { return false; }, Millis(1000));
  EXPECT_TRUE(trackings().empty());
}

TEST_F(VideoOnTheStation, TheHorizonMovesTwoPixelsPerDegreeOfPitch) {
  auto isWhite = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; };
  // Level: the line through the centre (640, 400), 40 px left of it clear of the crosshair.
  ASSERT_TRUE(pumpEventsUntil([&] { return isWhite(fs.grab().pixel(600, 400)); }, 2000));
  // Nose up 10°: the attitude quaternion (cos 5°, 0, sin 5°, 0) moves the line 20 px down.
  VehiclePosition p;
  p.lat = 515000000;
  p.lon = 100000;
  p.alt_el = 150000;
  p.alt_gnd = kUnavailable;
  p.att_q_ned = {int16_t(std::lround(std::cos(5 * M_PI / 180) * 32768)), 0,
                 int16_t(std::lround(std::sin(5 * M_PI / 180) * 32768)), 0};
  fs.sendFromAircraft(QuelmoProtocolMessage::of(VehiclePosition::messageId, p));
  ASSERT_TRUE(fs.advanceUntil([&] { return std::abs(fs.flight().controls()->pitchDeg() - 10) < 0.01; }));
  ASSERT_TRUE(pumpEventsUntil([&] { return isWhite(fs.grab().pixel(600, 420)); }, 2000));
  EXPECT_TRUE(isBlack(fs.grab().pixel(600, 400)));
  // The crosshair stays at the centre, orange.
  const QRgb cross = fs.grab().pixel(628, 400);
  EXPECT_GT(qRed(cross), 200);
  EXPECT_LT(qBlue(cross), 60);
}

// The aircraft's position and status come many times a second, their last digits
// jittering: the controls notify only when what they show changes (the attitude only
// when the horizon's line moves by enough to see), and the horizon is repainted only then.
TEST_F(VideoOnTheStation, TheHorizonAndTheButtonsRedrawOnlyWhenWhatTheyShowChanges) {
  auto* horizon = qobject_cast<ArtificialHorizon*>(fs.item("artificialHorizon"));
  ASSERT_NE(horizon, nullptr);
  FlightControls* controls = fs.flight().controls();
  VehiclePositionDataProvider& positions = fs.station->aircraft()->vehiclePositionDataProvider();
  QSignalSpy attitude(controls, &FlightControls::attitudeChanged);
  QSignalSpy buttons(controls, &FlightControls::changed);
  auto level = [] {
    VehiclePosition p;
    p.lat = 515000000;
    p.lon = 100000;
    p.alt_el = 150000;
    p.alt_gnd = kUnavailable;
    p.att_q_ned = {32767, 0, 0, 0};
    return p;
  };
  // Sends the position and waits until the station holds it; then one frame is drawn.
  auto send = [&](const VehiclePosition& p) {
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehiclePosition::messageId, p));
    const double lat = p.lat * 1e-7;
    EXPECT_TRUE(fs.advanceUntil([&] {
      return positions.value() && positions.value()->latDeg && std::abs(*positions.value()->latDeg - lat) < 1e-9;
    }));
    (void)fs.grab();
  };
  send(level());
  struct Case {
    const char* what;
    std::function<void(VehiclePosition&)> change;
    int attitudeNotifications;
    bool repainted;
  };
  const std::vector<Case> cases{
      {"only the position", [](VehiclePosition& p) { p.lat += 10; }, 0, false},
      {"the attitude's last bit (a thousandth of a pixel)",
       [](VehiclePosition& p) { p.lat += 20, p.att_q_ned = {32767, 1, 1, 0}; }, 0, false},
      {"nose up a degree", [](VehiclePosition& p) { p.lat += 30, p.att_q_ned = {32767, 0, 286, 0}; }, 1, true},
      {"back to level", [](VehiclePosition& p) { p.lat += 40; }, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    attitude.clear();
    const int paints = horizon->paints();
    VehiclePosition p = level();
    c.change(p);
    send(p);
    EXPECT_EQ(attitude.count(), c.attitudeNotifications);
    EXPECT_EQ(horizon->paints() > paints, c.repainted);
  }
  EXPECT_NEAR(horizon->drawnPitchDeg(), 0, 1e-9);

  // A status that changes only the battery's figures leaves the buttons as they are.
  buttons.clear();
  for (uint16_t millivolts : {16400, 16401, 16402}) {
    VehicleStatus s;
    s.current_mode = 3;
    s.bat_v = millivolts;
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
    ASSERT_TRUE(fs.advanceUntil([&] {
      const AsyncValue<VehicleStatus>& v = fs.station->aircraft()->vehicleStatusProvider().value();
      return v.isData() && v.valueOrNull()->bat_v == millivolts;
    }));
  }
  EXPECT_EQ(buttons.count(), 0);
}

// The attitude creeping up by steps each too small to see: the horizon moves once the
// steps add up to a move it shows, measured from the attitude it shows, not from the
// message before; the controls' attitude is then the aircraft's.
TEST_F(VideoOnTheStation, AnAttitudeCreepingByUnseenStepsMovesTheHorizonOnceTheyAddUp) {
  auto* horizon = qobject_cast<ArtificialHorizon*>(fs.item("artificialHorizon"));
  ASSERT_NE(horizon, nullptr);
  FlightControls* controls = fs.flight().controls();
  VehiclePositionDataProvider& positions = fs.station->aircraft()->vehiclePositionDataProvider();
  QSignalSpy attitude(controls, &FlightControls::attitudeChanged);
  // One unit of the quaternion's y is about 0.0035 degrees of pitch: 0.007 px of line.
  auto send = [&](int16_t y, int32_t lat) {
    VehiclePosition p;
    p.lat = lat;
    p.lon = 100000;
    p.alt_el = 150000;
    p.alt_gnd = kUnavailable;
    p.att_q_ned = {32767, 0, y, 0};
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehiclePosition::messageId, p));
    EXPECT_TRUE(fs.advanceUntil([&] {
      return positions.value() && positions.value()->latDeg && std::abs(*positions.value()->latDeg - lat * 1e-7) < 1e-9;
    }));
    (void)fs.grab();
  };
  send(0, 515000000);
  attitude.clear();
  const int paints = horizon->paints();
  const double shownPitch = controls->pitchDeg();
  for (int16_t y = 1; y <= 6; ++y) send(y, 515000000 + y);  // 0.04 px in all
  EXPECT_EQ(attitude.count(), 0);
  EXPECT_EQ(horizon->paints(), paints);
  EXPECT_EQ(controls->pitchDeg(), shownPitch);
  for (int16_t y = 7; y <= 12; ++y) send(y, 515000000 + y);  // past 0.05 px at the eighth
  EXPECT_EQ(attitude.count(), 1);
  EXPECT_GT(horizon->paints(), paints);
  EXPECT_NEAR(horizon->drawnPitchDeg(), controls->pitchDeg(), 1e-12);
  EXPECT_GT(controls->pitchDeg(), shownPitch);
  EXPECT_LT(flightcontrols::horizonMovePx(controls->pitchDeg(), controls->rollDeg(), positions.pitchDeg(),
                                          positions.rollDeg()),
            flightcontrols::kHorizonMinimumMovePx);
}

TEST_F(VideoOnTheStation, CameraButtonsAskForTheNextLightModeAndTakeAPhoto) {
  CameraControlActor& camera = fs.station->services().cameraControlActor();
  EXPECT_EQ(fs.flight().controls()->camMode(), FlightControls::CamMode::Day);
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("camModeButton"));
  EXPECT_TRUE(camera.flags().value & (1u << 2));  // night asked for
  // The icon follows the aircraft's report only.
  EXPECT_EQ(fs.flight().controls()->camMode(), FlightControls::CamMode::Day);
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("shutterButton"));
  ASSERT_TRUE(fs.advanceUntil([&] {
    for (const SystemCommand& c : commands()) {
      if (c.cmd == SystemCommandType::take_photo) return true;
    }
    return false;
  }));
}

TEST_F(VideoOnTheStation, TheLightModeShownIsTheActiveAircraftsOwn) {
  CameraControlActor& camera = fs.station->services().cameraControlActor();
  GimbalCameraStatus thermal;
  thermal.flags = CameraControlFlags(uint16_t(1u << 3));
  fs.sendFromAircraft(QuelmoProtocolMessage::of(GimbalCameraStatus::messageId, thermal));
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.flight().controls()->camMode() == FlightControls::CamMode::Thermal; }));

  // The aircraft goes: its status is no longer what the button shows.
  ServiceManager::DroneManagerNotifier& active = fs.station->services().activeDroneManager();
  const std::shared_ptr<DroneManager> aircraft = active.value();
  active.set(nullptr);
  EXPECT_EQ(fs.flight().controls()->camMode(), FlightControls::CamMode::Day);
  // Active again, before its first gimbal status: a press asks for night, the mode after day.
  active.set(aircraft);
  EXPECT_EQ(fs.flight().controls()->camMode(), FlightControls::CamMode::Day);
  QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("camModeButton"));
  EXPECT_EQ(camera.flags().value & 0b1110, 1u << 2);
}

// ---- The video path's time ----------------------------------------------------------------

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}
using Steady = std::chrono::steady_clock;
double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

// The figures of one run: complete frames handed to the player as the gate hands them,
// each timed until the window has swapped a frame after the picture reached the view.
struct PathFigures {
  size_t shown = 0;
  double p50 = 0, p99 = 0;
};

// A machine without FFmpeg's libraries: the station starts, and its video view says why
// it shows no picture, in the station's language.
const CodecLibraryLoad& missingCodecs() {
  static const CodecLibraryLoad load =
      loadCodecLibrary({"libkelvane-absent.so", "libkelvane-absent.so", "libkelvane-absent.so"});
  return load;
}

constexpr const char* kCodecsMissingText = "The video cannot be shown: the FFmpeg libraries are missing";

class VideoWithoutCodecs : public VideoOnTheStation, public ::testing::WithParamInterface<const char*> {
 protected:
  VideoWithoutCodecs() : VideoOnTheStation(FlightStationOptions().inLanguage(GetParam())) {
    fs.h.options.videoCodecs = missingCodecs;
  }
};

TEST_P(VideoWithoutCodecs, TheViewSaysTheCodecLibrariesAreMissing) {
  QQuickItem* view = fs.item("videoView");
  QQuickItem* notice = fs.item("videoCodecsMissing");
  ASSERT_TRUE(view && notice);
  EXPECT_FALSE(notice->isVisible());  // nothing to say before the first frame arrives
  auto clip = encodeTestClipH264(320, 240, 2, 1);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  sendClip(*clip);
  ASSERT_TRUE(pumpEventsUntil([&] { return notice->isVisible(); }, 10000));
  EXPECT_FALSE(videoSize().has_value());

  const QString text = notice->property("text").toString();
  if (qstrcmp(GetParam(), "en") == 0)
    EXPECT_EQ(text, QLatin1String(kCodecsMissingText));
  else
    EXPECT_NE(text, QLatin1String(kCodecsMissingText)) << "not translated";
  // Whole within the view, light on its black.
  const QRectF at = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
  const QRectF inView = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
  EXPECT_TRUE(inView.contains(at));
  EXPECT_LE(notice->property("contentWidth").toDouble(), notice->width() + 0.5);
  const QImage picture = fs.grab();
  int light = 0;
  for (int y = int(at.top()); y < int(at.bottom()); ++y)
    for (int x = int(at.left()); x < int(at.right()); ++x)
      if (qGray(picture.pixel(x, y)) > 200) ++light;
  EXPECT_GT(light, 50) << "the notice is not drawn";
}

INSTANTIATE_TEST_SUITE_P(Languages, VideoWithoutCodecs, ::testing::Values("en", "es", "ar"));

class VideoPathTime : public VideoOnTheStation {
 protected:
  // To the window frame that carries the painted picture, and to the picture's hand-over
  // on the event loop (the size and the status), frame by frame.
  struct Figures {
    PathFigures shown;
    PathFigures handedOver;
  };
  Figures run(const std::vector<EncodedFrame>& clip) {
    PlayerVideoController& video = fs.station->services().droneVideoController();
    LiveVideoPlayer* player = video.player();
    auto* picture = qobject_cast<VideoFramePicture*>(fs.item("videoFramePicture"));
    if (!player || !picture) return {};
    uint64_t paintedBefore = 0;
    bool presented = false, swapped = false;
    Steady::time_point t0;
    std::vector<double> toScreen, toLoop;
    player->onFramePresented = [&] {
      if (!presented) toLoop.push_back(msSince(t0));
      presented = true;
    };
    auto swaps = QObject::connect(window(), &QQuickWindow::frameSwapped,
                                  [&] { swapped = swapped || picture->picturesPainted() > paintedBefore; });
    int64_t ts = 0;
    for (const EncodedFrame& f : clip) {
      presented = swapped = false;
      paintedBefore = picture->picturesPainted();
      t0 = Steady::now();
      video.consume(VideoFragmenter::h264Frame(f.data, f.keyFrame, ts));
      ts += 33'333;
      // Busy on the event loop: the time measured is the path's, not a timer's.
      while (!(swapped && presented) && msSince(t0) < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (swapped) toScreen.push_back(msSince(t0));
    }
    QObject::disconnect(swaps);
    player->onFramePresented = nullptr;
    return Figures{PathFigures{toScreen.size(), percentile(toScreen, 0.5), percentile(toScreen, 0.99)},
                   PathFigures{toLoop.size(), percentile(toLoop, 0.5), percentile(toLoop, 0.99)}};
  }
};

TEST_F(VideoPathTime, CompleteFrameToPictureOnTheWindowNextToBareDecode) {
  auto clip = encodeTestClipH264(1920, 1080, 90, 30);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  const std::vector<double> bare = bareDecodeMs(*clip);
  const double b50 = percentile(bare, 0.5), b99 = percentile(bare, 0.99);
  ASSERT_NE(fs.item("videoFramePicture"), nullptr);
  const Figures figures = run(*clip);
  ASSERT_GT(figures.shown.shown, 0u);
  std::printf("1080p30 H.264, %zu frames; bare decode p50 %.2f ms p99 %.2f ms\n", clip->size(), b50, b99);
  std::printf("  complete frame to the picture handed over on the event loop: p50 %.2f ms p99 %.2f ms\n",
              figures.handedOver.p50, figures.handedOver.p99);
  std::printf("  complete frame to the window frame with the painted picture: p50 %.2f ms p99 %.2f ms "
              "(added p50 %.2f ms p99 %.2f ms)\n",
              figures.shown.p50, figures.shown.p99, figures.shown.p50 - b50, figures.shown.p99 - b99);
  std::printf("  one frame interval: 33.3 ms\n");
  EXPECT_EQ(videoSize(), (VideoSize{1920, 1080}));
}

// While the aircraft is offline the view keeps its last picture, dimmed, and says that it
// is not live, in the station's language, in the main view and in the inset; the next
// position brings the live picture back.
class StalePicture : public VideoOnTheStation, public ::testing::WithParamInterface<const char*> {
 protected:
  StalePicture() : VideoOnTheStation(FlightStationOptions().inLanguage(GetParam())) {}
  void sendPosition() {
    VehiclePosition p;
    p.lat = 473977000;
    p.lon = 85456000;
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehiclePosition::messageId, p));
  }
  // The view's picture less its margins (the notice, the horizon, the buttons left out).
  static QRect probeOf(const QQuickItem* view, const QImage& picture) {
    const QRect r = pictureRect(view, picture);
    return QRect(r.x() + r.width() * 3 / 4, r.y() + r.height() * 3 / 8, r.width() / 8, r.height() / 8);
  }
};

TEST_P(StalePicture, TheLastPictureDimsAndSaysItIsNotLiveWhileTheAircraftIsOffline) {
  sendPosition();
  auto clip = encodeTestClipH264(320, 240, 12, 6);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  sendClip(*clip);
  ASSERT_TRUE(pumpEventsUntil([&] { return videoSize() == VideoSize{320, 240}; }, 10000));
  QQuickItem* view = fs.item("videoView");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(pumpEventsUntil([&] { return !isBlack(fs.grab().pixel(kProbe)); }, 5000));
  QQuickItem* stale = fs.item("videoStale");
  ASSERT_NE(stale, nullptr);
  EXPECT_FALSE(stale->isVisible()) << "online, the picture is live";
  QImage live = fs.grab();
  const double liveLuminance = meanLuminance(live, probeOf(view, live));
  ASSERT_GT(liveLuminance, 40.0);

  // No position for more than the watchdog's 2 s: offline.
  ASSERT_TRUE(fs.advanceUntil([&] { return stale->isVisible(); }, Millis(5000)));
  for (bool inset : {false, true}) {
    SCOPED_TRACE(inset ? "in the inset" : "as the main view");
    if (inset) {
      QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("inset"));
      ASSERT_TRUE(pumpEventsUntil([&] { return fs.item("mainMap") != nullptr; }));
      view = fs.item("insetView");
      ASSERT_NE(view, nullptr);
      ASSERT_TRUE(pumpEventsUntil([&] {
        QQuickItem* s = fs.item("videoStale");
        return s && s->isVisible() && !isBlack(fs.grab().pixel(pictureRect(view, live).center()));
      }, 5000)) << "the inset's new view shows no kept picture";
      stale = fs.item("videoStale");
    }
    const QImage old = fs.grab();
    EXPECT_LT(meanLuminance(old, probeOf(view, old)), liveLuminance * 0.6) << "the old picture is not dimmed";
    QQuickItem* text = fs.item("videoStaleText");
    ASSERT_NE(text, nullptr);
    const QString said = text->property("text").toString();
    if (qstrcmp(GetParam(), "en") == 0)
      EXPECT_EQ(said, "Drone offline: the picture is not live");
    else
      EXPECT_NE(said, "Drone offline: the picture is not live") << "not translated";
    const QRect at = pictureRect(text, old);
    EXPECT_TRUE(pictureRect(view, old).contains(at)) << "the notice leaves its view";
    EXPECT_GT(luminanceSpread(old, at), 150.0) << "the notice is not drawn";
  }

  // Online again: the live picture shows undimmed.
  sendPosition();
  ASSERT_TRUE(fs.advanceUntil([&] { return !stale->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Languages, StalePicture, ::testing::Values("en", "es", "ar"));

}  // namespace
