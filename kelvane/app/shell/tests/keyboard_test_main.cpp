// The main of the on-screen keyboard's test programs: as the station does, it chooses the
// keyboard's input method before the application is made (the tests ask
// onscreenKeyboardInputMethodChosen() whether it was), then runs the tests inside a
// QGuiApplication (offscreen).
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "kelvane/app/shell/onscreen_keyboard.h"

int main(int argc, char** argv) {
  chooseOnscreenKeyboardInputMethod(executableFolder(argv[0]));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
