// A gtest main inside a QGuiApplication (offscreen), which records every warning that Qt
// and the QML engine print, so that a test can fail on them.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "qt_warnings.h"

namespace {

QtMessageHandler gPrevious = nullptr;

void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) QtWarnings::instance().add(message);
  if (gPrevious) gPrevious(type, context, message);
}

}  // namespace

QtWarnings& QtWarnings::instance() {
  static QtWarnings warnings;
  return warnings;
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  gPrevious = qInstallMessageHandler(record);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
