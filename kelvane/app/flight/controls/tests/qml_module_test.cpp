// The controls' QML module on its own: after the library's registration (which may run
// any number of times), a bare engine imports Kelvane.FlightControls and makes each of
// its C++ items, without the station window or the shell.
#include <memory>

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "kelvane/app/flight/controls/flight_controls.h"
#include "testkit/station/qml_warning_trap.h"

namespace {

TEST(FlightControlsQmlModule, RegistrationMakesEveryItemInABareEngine) {
  registerFlightControlsQmlTypes();
  registerFlightControlsQmlTypes();
  QmlWarningTrap trap;
  QQmlEngine engine;
  trap.watch(engine);
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  for (const char* type : {"JoystickArea", "VideoGestureArea", "VideoFramePicture", "ArtificialHorizon", "PressArea"}) {
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport Kelvane.FlightControls\n") + type + " {}", QUrl());
    ASSERT_TRUE(component.isReady()) << type << ": " << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.create());
    EXPECT_NE(qobject_cast<QQuickItem*>(object.get()), nullptr) << type;
  }
}

}  // namespace
