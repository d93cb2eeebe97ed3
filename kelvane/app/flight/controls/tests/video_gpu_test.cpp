// The video view on a GPU scene graph (Qt Quick's OpenGL renderer), over the real station:
// its VideoOutput's sink, fed through the video sink module, shows the aircraft's
// pictures; where the module cannot be loaded, the view paints the player's own picture
// instead. A process of its own, since the renderer is chosen once per process, with a
// main of its own: on an X server (DISPLAY set; Xvfb will do) it runs on the xcb platform
// with OpenGL, elsewhere offscreen, where there is no OpenGL and it is skipped.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVideoFrame>
#include <QVideoSink>

#include "kelvane/app/flight/controls/tests/controls_station_fixture.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"
#include "kelvane/video_gate/video_controllers/video_sink_module.h"
#include "testkit/video/mapped_libraries.h"
#include "testkit/video/test_clip.h"
#include "testkit/video/video_sender.h"

namespace video_gpu_test {

// Away from the buttons, the horizon and the inset.
const QPoint kProbe(900, 250);

class VideoOnAGpuSceneGraph : public FlightControlsOnTheStation {
 protected:
  using FlightControlsOnTheStation::FlightControlsOnTheStation;
  void SetUp() override {
    QOpenGLContext probe;
    if (!probe.create()) GTEST_SKIP() << "the platform has no OpenGL (set DISPLAY to an X server)";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    FlightControlsOnTheStation::SetUp();
    ASSERT_EQ(window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
  }
  // The aircraft's frames handed to the player as the video gate hands them.
  void play(const std::vector<EncodedFrame>& clip) {
    PlayerVideoController& video = fs.station->services().droneVideoController();
    int64_t ts = 0;
    for (const EncodedFrame& f : clip) {
      video.consume(VideoFragmenter::h264Frame(f.data, f.keyFrame, ts));
      ts += 33'333;
    }
  }
  static bool isBlack(QRgb c) { return qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8; }
};

TEST_F(VideoOnAGpuSceneGraph, TheVideoOutputsSinkShowsTheAircraftsPictures) {
  ASSERT_TRUE(pumpEventsUntil([&] { return fs.item("videoOutput") != nullptr; }, 5000));
  EXPECT_EQ(fs.item("videoFramePicture"), nullptr);
  auto* sink = qobject_cast<QVideoSink*>(fs.flight().video()->sink());
  ASSERT_NE(sink, nullptr);
  EXPECT_FALSE(fs.flight().video()->sinkUnavailable());
  EXPECT_EQ(videoSinkModuleMapped(), 1);
  auto clip = encodeTestClipH264(320, 240, 6, 3);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  play(*clip);
  ASSERT_TRUE(pumpEventsUntil([&] { return sink->videoFrame().size() == QSize(320, 240); }, 10000));
  ASSERT_TRUE(pumpEventsUntil([&] { return !isBlack(fs.grab().pixel(kProbe)); }, 5000));
}

const VideoSinkModuleLoad& absentSinkModule() {
  static const VideoSinkModuleLoad load = loadVideoSinkModule("/nonexistent/libkelvane_video_sink.so");
  return load;
}

class VideoOnAGpuSceneGraphWithoutTheModule : public VideoOnAGpuSceneGraph {
 protected:
  VideoOnAGpuSceneGraphWithoutTheModule() { fs.h.options.videoSinks = absentSinkModule; }
};

TEST_F(VideoOnAGpuSceneGraphWithoutTheModule, ThePlayersOwnPictureIsPaintedInstead) {
  ASSERT_TRUE(pumpEventsUntil([&] { return fs.item("videoFramePicture") != nullptr; }, 5000));
  EXPECT_EQ(fs.item("videoOutput"), nullptr);
  EXPECT_TRUE(fs.flight().video()->sinkUnavailable());
  EXPECT_EQ(fs.flight().video()->sink(), nullptr);
  auto clip = encodeTestClipH264(320, 240, 6, 3);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  play(*clip);
  ASSERT_TRUE(pumpEventsUntil([&] { return !isBlack(fs.grab().pixel(kProbe)); }, 10000));
}

}  // namespace video_gpu_test

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  else qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
