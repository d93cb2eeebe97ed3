// The station window on the screen it opens on, over the real station on the flight
// screen: on a screen smaller than 1280 x 800 (an 800 x 600 one, a 1024 x 600 netbook
// panel) the whole window, its frame included, lies on the screen and so does every layer
// of the flight screen, with either view as the main one and the on-screen sticks shown;
// on a larger screen the window keeps 1280 x 800; and when the screen changes while the
// window is open, the window follows it, down and back up.
#include <gtest/gtest.h>

#include <QScreen>

#include "kelvane/app/flight/screen/tests/flight_layers_fixture.h"
#include "testkit/station/offscreen_screen.h"

namespace {

using namespace flight_layers;

// Every layer of the flight screen that shows, in the window system's coordinates.
std::vector<std::pair<QString, QRectF>> shownLayers(QQuickWindow* window, QQuickItem* screen) {
  std::vector<std::pair<QString, QRectF>> out;
  QQuickItem* layers = qobject_cast<QQuickItem*>(findByName(screen, "flightLayers"));
  if (!layers) return out;
  for (QQuickItem* layer : layers->childItems()) {
    if (!shown(layer)) continue;
    const QString name = layer->objectName().isEmpty() ? QStringLiteral("layer %1").arg(out.size()) : layer->objectName();
    out.emplace_back(name, sceneRect(layer).translated(window->position()));
  }
  return out;
}

class WindowOnScreen : public ::testing::TestWithParam<const char*> {
 protected:
  // The window as it opens on a screen of that size, with the sticks shown.
  std::unique_ptr<FlightStation> open(QSize screenSize) {
    EXPECT_TRUE(setOffscreenScreenSize(screenSize));
    FlightStationOptions o = FlightStationOptions::withoutAircraft().inLanguage(GetParam());
    o.windowSize = std::nullopt;
    auto fs = std::make_unique<FlightStation>(o);
    const Status started = fs->start();
    EXPECT_TRUE(started.ok()) << started.error()->format();
    if (!started.ok()) return nullptr;
    ControlsMappingNotifier& mapping = fs->station->container().controlsMappingNotifierProvider().notifier();
    ControlsMapping sticks = mapping.state();
    sticks.virtualGamepadEnabled = true;
    EXPECT_TRUE(spinTask(mapping.updateMapping(sticks)));
    EXPECT_TRUE(spinUntil([&] { return fs->flight().virtualGamepad(); }));
    return fs;
  }

  // The window and each layer lie on the screen's available area; the window has the
  // expected size, its frame apart.
  void expectOnScreen(FlightStation& fs, QSize windowSize) {
    QQuickWindow* window = fs.window->window();
    const QRect available = window->screen()->availableGeometry();
    ASSERT_TRUE(spinUntil([&] { return window->size() == windowSize; }))
        << window->width() << " x " << window->height() << " on " << available.width() << " x " << available.height();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "frame at " << window->frameGeometry().x() << ", " << window->frameGeometry().y() << " of "
        << window->frameGeometry().width() << " x " << window->frameGeometry().height();
    for (bool videoIsMain : {true, false}) {
      SCOPED_TRACE(videoIsMain ? "the video the main view" : "the map the main view");
      if ((fs.flight().mainView() == FlightScreen::MainView::Video) != videoIsMain) fs.flight().swapViews();
      spinUntil([] { return false; }, 60);
      const auto layers = shownLayers(window, fs.screen);
      ASSERT_GT(layers.size(), 8u);
      for (const auto& [name, at] : layers) {
        EXPECT_TRUE(QRectF(available).contains(at)) << name.toStdString() << " at " << at.x() << ", " << at.y()
                                                     << " of " << at.width() << " x " << at.height();
        EXPECT_TRUE(QRectF(window->geometry()).contains(at)) << name.toStdString();
      }
    }
  }

  // The size of the window's client area on a screen of that size.
  static QSize fitted(QSize screen, const QMargins& frame) {
    return QSize(std::min(1280, screen.width() - frame.left() - frame.right()),
                 std::min(800, screen.height() - frame.top() - frame.bottom()));
  }
};

TEST_P(WindowOnScreen, OpensWhollyOnAScreenOfAnySizeWithEveryLayer) {
  OffscreenScreenSize restore(QGuiApplication::primaryScreen()->geometry().size());
  for (const QSize screen : {QSize(800, 600), QSize(1024, 600), QSize(1920, 1080)}) {
    SCOPED_TRACE(QString("%1 x %2").arg(screen.width()).arg(screen.height()).toStdString());
    auto fs = open(screen);
    ASSERT_NE(fs, nullptr);
    expectOnScreen(*fs, fitted(screen, fs->window->window()->frameMargins()));
  }
}

TEST_P(WindowOnScreen, FollowsItsScreenWhenTheScreenChanges) {
  OffscreenScreenSize restore(QGuiApplication::primaryScreen()->geometry().size());
  auto fs = open(QSize(1920, 1080));
  ASSERT_NE(fs, nullptr);
  QQuickWindow* window = fs->window->window();
  expectOnScreen(*fs, QSize(1280, 800));
  for (const QSize screen : {QSize(800, 600), QSize(1024, 600), QSize(1280, 800), QSize(1600, 900)}) {
    SCOPED_TRACE(QString("then %1 x %2").arg(screen.width()).arg(screen.height()).toStdString());
    ASSERT_TRUE(setOffscreenScreenSize(screen));
    expectOnScreen(*fs, fitted(screen, window->frameMargins()));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowOnScreen, ::testing::Values("en", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
