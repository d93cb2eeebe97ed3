// The main of the tests that run as on an Arabic system: the process's locale is Arabic
// (LANG=ar_EG.UTF-8, as the pilot's desktop sets it), and, as the station does, the
// on-screen keyboard's input method is chosen before the application is made. The input
// method then takes its direction from that locale, right to left, as a pilot with an
// Arabic keyboard has it: a text field whose text has no letter lays it out in that
// direction. The tests run inside a QGuiApplication (offscreen).
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "kelvane/app/shell/onscreen_keyboard.h"

int main(int argc, char** argv) {
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  qunsetenv("LANGUAGE");
  qputenv("LANG", "ar_EG.UTF-8");
  chooseOnscreenKeyboardInputMethod(executableFolder(argv[0]));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
