// The station window over a real state container whose settings start as the given
// configuration, and whose interface list shows one address: what every settings window
// test opens. Closing takes the window down before the container and its settings.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include <QHostAddress>
#include <QQuickWindow>

#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"
#include "testkit/src/fake_clock.h"
#include "testkit/station/loaded_window.h"
#include "testkit/station/temp_settings.h"

class SettingsWindowFixture : public ::testing::Test {
 protected:
  // Opens the window anew (closing one already open); `adjust` may change the window's
  // inputs before it is made. A window that fails to load fails the test.
  void openWindow(const AppConfig& config, const char* listedAddress,
                  const std::function<void(MainApplicationInputs&)>& adjust = {}) {
    closeWindow();
    settings = std::make_unique<TempSettings>(clock, config);
    StateContainerOptions options;
    const QHostAddress listed{QString::fromLatin1(listedAddress)};
    options.networkAddressLister = [listed] {
      return std::optional<QList<QHostAddress>>(QList<QHostAddress>{listed});
    };
    container = std::make_unique<StateContainer>(clock, options);
    container->installSettings(settings->seed);
    language = std::make_unique<LocaleProvider>(container->appConfigNotifierProvider());
    MainApplicationInputs inputs = containerWindowInputs(*container, *language, clock);
    if (adjust) adjust(inputs);
    window = std::make_unique<LoadedWindow>(std::move(inputs));
    ASSERT_TRUE(window->loaded().ok()) << window->loaded().error()->format();
    window->window()->requestActivate();
  }
  void closeWindow() {
    window.reset();
    language.reset();
    container.reset();
    settings.reset();
  }
  void TearDown() override { closeWindow(); }

  FakeClock clock;
  std::unique_ptr<TempSettings> settings;
  std::unique_ptr<StateContainer> container;
  std::unique_ptr<LocaleProvider> language;
  std::unique_ptr<LoadedWindow> window;
};
