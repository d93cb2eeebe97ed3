// A gtest main inside a QGuiApplication (offscreen). The QML tests catch warnings with
// their own trap (testkit_station's QmlWarningTrap).
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
