// The station window over an engine made ahead (WindowPreload), as the station's start
// makes it while the services start: the window's QML and its first page are compiled
// before any window is asked for, and the window made on that engine is, pixel for pixel,
// the window made on an engine of its own, in each language.
#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>

#include "kelvane/app/shell/window_preload.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/station/loaded_window.h"
#include "testkit/station/window_picture.h"

namespace {

// The holders of a window without a state container, in one language.
struct WindowHolders {
  explicit WindowHolders(const char* language) : languageCode(QString::fromLatin1(language)) {}

  MainApplicationInputs inputs(std::unique_ptr<WindowPreload> preload) {
    return MainApplicationInputs{
        .developerMode = developerMode,
        .showPerformanceOverlay = performanceOverlay,
        .languageCode = languageCode,
        .reporter = reporter,
        .clock = clock,
        .dispose = []() -> Task<> { co_return; },
        .quit = [] {},
        .systemLanguages = [] { return QStringList{QStringLiteral("en")}; },
        .preload = std::move(preload),
    };
  }

  FakeClock clock;
  UserReporter reporter{clock};
  ValueHolder<bool> developerMode{false};
  ValueHolder<bool> performanceOverlay{false};
  ValueHolder<QString> languageCode;
};

// The window's first screen as drawn, or a null picture when it did not load.
QImage firstScreen(const char* language, std::unique_ptr<WindowPreload> preload) {
  WindowHolders holders(language);
  LoadedWindow window(holders.inputs(std::move(preload)));
  EXPECT_TRUE(window.loaded().ok()) << window.loaded().error()->format();
  if (!window.loaded().ok() || !window.settle()) return {};
  return grabbed(window.window());
}

}  // namespace

TEST(WindowPreload, CompilesTheWindowAndItsFirstPageBeforeAnyWindowIsMade) {
  WindowPreload preload(WindowPreload::stationWindowFiles());
  ASSERT_TRUE(spinUntil([&] { return preload.ready(); }, 20000));
  std::unique_ptr<QQmlApplicationEngine> engine = preload.takeEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(preload.takeEngine(), nullptr);
  EXPECT_TRUE(engine->rootObjects().isEmpty());
  // In the engine's type cache: an asynchronous load of either file is done at once.
  for (const QUrl& file : WindowPreload::stationWindowFiles()) {
    SCOPED_TRACE(file.toString().toStdString());
    QQmlComponent again(engine.get(), file, QQmlComponent::Asynchronous);
    EXPECT_TRUE(again.isReady()) << again.errorString().toStdString();
  }
}

class WindowOverAPreloadedEngine : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowOverAPreloadedEngine, IsTheWindowOverAnEngineOfItsOwn) {
  const QImage own = firstScreen(GetParam(), nullptr);
  ASSERT_FALSE(own.isNull());
  // The window asked for at once, its files still compiling, as after a quick start of
  // the services.
  const QImage preloaded = firstScreen(GetParam(), std::make_unique<WindowPreload>(WindowPreload::stationWindowFiles()));
  ASSERT_FALSE(preloaded.isNull());
  ASSERT_EQ(preloaded.size(), own.size());
  int differing = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) differing += own.pixel(x, y) != preloaded.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowOverAPreloadedEngine, ::testing::Values("en", "es", "ar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
