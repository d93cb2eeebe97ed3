// Typing commands nothing, over the running station with the paired aircraft's peer on
// 127.0.0.1 and the window's keys as an X server hands them over (a held key repeats as
// an unflagged release and at once a press): in every text field of the station (the
// flight screen's fence name and each page's fields, found on the rendered pages) and in
// the controls page's key capture, a word and a held letter bound to a flight mode reach
// the aircraft as no command, and the sticks and the camera stay still. The same letter
// on the flight screen, once it has the focus back, switches the mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include <QCoreApplication>
#include <QPointer>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "kelvane/app/shell/key_event_filter.h"
#include "kelvane/app/shell/route_table.h"
#include "quelmo/src/interfaces.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/parameter_request_gen.h"
#include "zelkora/types/manet/parameter_update_gen.h"
#include "zelkora/types/manet/system_command_gen.h"

namespace typing_qml_test {

// The X key code (the evdev code + 8) of a US keyboard's key that types c.
quint32 xKeyCode(char c) {
  struct Row {
    quint32 first;
    std::string_view letters;
  };
  static constexpr Row rows[] = {{24, "qwertyuiop"}, {38, "asdfghjkl"}, {52, "zxcvbnm"}};
  for (const Row& row : rows)
    if (const size_t at = row.letters.find(c); at != std::string_view::npos) return row.first + quint32(at);
  if (c == ' ') return 65;
  if (c == '_') return 20;  // the minus key, with shift
  return 0;
}

int qtKeyOf(char c) {
  if (c >= 'a' && c <= 'z') return Qt::Key_A + (c - 'a');
  if (c == '_') return Qt::Key_Underscore;
  return Qt::Key_Space;
}

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    // The window's keys reach the services as in the running station.
    keys = std::make_unique<HardwareKeyEventFilter>(fs.station->services().keyEventHub(),
                                                    [this] { fs.station->keyboardFocusLost(); });
    qApp->installEventFilter(keys.get());
    // The aircraft answers every command, and its parameter table is one float.
    fs.peer->setRequestHandler([this](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
      if (m.id == ParameterRequest::messageId) {
        float gain = 0.5f;
        Bytes value(4);
        std::memcpy(value.data(), &gain, 4);
        const Bytes record =
            serializeToBytes(ParameterValue("MPC_XY_P", ParameterValueType::float32, value, value, ParameterSpace::user));
        return QuelmoProtocolMessage::of(ParameterUpdate::messageId, ParameterUpdate(0, 1, record));
      }
      if (m.id != SystemCommand::messageId) return std::nullopt;
      auto command = SystemCommand::deserialize(m.payload.view());
      if (command.ok()) commands.push_back(*command.message);
      return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
    });
    // P was bound to Position mode by the controls page's detection: a keyboard key.
    ControlsMappingNotifierProvider& mapping = fs.station->container().controlsMappingNotifierProvider();
    ControlsMapping m = mapping.value();
    m.gamepadButtonManualPosition = ButtonBinding::key('p');
    auto saving = mapping.notifier().updateMapping(m);
    ASSERT_TRUE(fs.advanceUntil([&] {
      return fs.station->services().gamepadControlService().mapping.gamepadButtonManualPosition == ButtonBinding::key('p');
    }));
    window()->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return fs.screen->hasActiveFocus(); }));
  }
  void TearDown() override {
    if (keys) qApp->removeEventFilter(keys.get());
  }

  QQuickWindow* window() const { return fs.window->window(); }
  // Protocol time passes.
  void run(int ms) {
    for (int t = 0; t < ms; t += 20) {
      fs.h.clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }

  void key(QEvent::Type type, char c, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QString text = type == QEvent::KeyPress || c != '_' ? QString(QChar(c)) : QString();
    QKeyEvent event(type, qtKeyOf(c), modifiers, xKeyCode(c), 0, 0, text, false);
    QCoreApplication::sendEvent(window(), &event);
  }
  void shift(QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Shift, Qt::ShiftModifier, 50, 0, 0, QString(), false);
    QCoreApplication::sendEvent(window(), &event);
  }
  // Each character pressed and released, as a pilot types.
  void typeWord(std::string_view word) {
    for (char c : word) {
      if (c == '_') shift(QEvent::KeyPress);
      key(QEvent::KeyPress, c, c == '_' ? Qt::ShiftModifier : Qt::NoModifier);
      run(20);
      key(QEvent::KeyRelease, c, c == '_' ? Qt::ShiftModifier : Qt::NoModifier);
      if (c == '_') shift(QEvent::KeyRelease);
      run(20);
    }
  }
  // The letter held for a second: the X server repeats it after 660 ms, every 40 ms.
  void holdWithXRepeat(char c) {
    key(QEvent::KeyPress, c);
    run(660);
    for (int i = 0; i < 8; ++i) {
      key(QEvent::KeyRelease, c);
      key(QEvent::KeyPress, c);
      run(40);
    }
    key(QEvent::KeyRelease, c);
    run(200);
  }

  // What typing must leave as it was: no command, the sticks at rest, the camera still.
  void expectNothingCommanded(const std::string& where) {
    SCOPED_TRACE(where);
    // Whatever was sent reaches the peer.
    run(200);
    (void)spinUntil([] { return false; }, 100);
    EXPECT_TRUE(commands.empty()) << commands.size() << " commands, the first " << int(commands.front().cmd)
                                  << " with " << commands.front().param0;
    EXPECT_TRUE(fs.station->services().manualControlActor().state().allZero())
        << fs.station->services().manualControlActor().state().toString();
    EXPECT_EQ(fs.station->services().cameraControlActor().zoomRate(), 0.0);
    commands.clear();
  }

  // Every field of the page (or screen) that takes typed text, shown and enabled.
  static std::vector<QQuickItem*> textFieldsUnder(QQuickItem* root) {
    std::vector<QQuickItem*> out;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
      if (!item->isVisible() || !item->isEnabled()) return;
      if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool())
        out.push_back(item);
      for (QQuickItem* child : item->childItems()) visit(child);
    };
    visit(root);
    return out;
  }

  // The field focused, a word with the bound letter typed into it and the letter held.
  void typeInto(QQuickItem* field, const std::string& where) {
    field->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); })) << where;
    (void)spinUntil([] { return false; }, 50);  // a field may select its text once focused
    const QString before = field->property("text").toString();
    typeWord("mpc_xy_pitch west field");
    holdWithXRepeat('p');
    EXPECT_NE(field->property("text").toString(), before) << where << ": the field took no text";
    expectNothingCommanded(where);
  }

  FlightStation fs;
  std::unique_ptr<HardwareKeyEventFilter> keys;
  std::vector<SystemCommand> commands;
};

TEST_F(Typing, NoTextFieldOfTheStationCommandsTheAircraft) {
  // The flight screen's own field: a new fence's name.
  fs.flight().swapViews();  // the map is the main view
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  ASSERT_TRUE(fs.window->settle());
  QQuickItem* add = fs.item("geoFenceAdd");
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(window(), Qt::LeftButton, {}, add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
  QQuickItem* name = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (name = fs.item("geoFenceNameField")) != nullptr && name->isVisible(); }));
  typeInto(name, "the fence's name");
  // A press on the map gives the keys back to manual flight.
  QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(window()->width() / 2, window()->height() / 3));
  ASSERT_TRUE(spinUntil([&] { return fs.screen->hasActiveFocus() && !name->hasActiveFocus(); }));
  commands.clear();

  // Every page's fields; the parameter editor's value field with them.
  size_t count = 0;
  const RouteEntry* routes = routeTable(&count);
  int fields = 0;
  for (size_t r = 0; r < count; ++r) {
    const char* route = routes[r].name;
    QObject* page = fs.window->push(route);
    ASSERT_NE(page, nullptr) << route;
    ASSERT_TRUE(fs.window->settle()) << route;
    if (std::string_view(route) == "/parameters") {
      QObject* editor = page->property("editor").value<QObject*>();
      ASSERT_NE(editor, nullptr);
      ASSERT_TRUE(fs.advanceUntil([&] { return findByName(page, "parameterTable") && itemVisible(page, "parameterTable"); }));
      ASSERT_TRUE(QMetaObject::invokeMethod(editor, "startEdit", Q_ARG(QString, QStringLiteral("MPC_XY_P"))));
      ASSERT_TRUE(spinUntil([&] { return itemVisible(page, "valueEditor"); }));
    }
    // Last first: the parameter search typed into hides the edited row.
    std::vector<QQuickItem*> found = textFieldsUnder(qobject_cast<QQuickItem*>(page));
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      QPointer<QQuickItem> field = *it;
      ASSERT_TRUE(field) << route;
      ++fields;
      typeInto(field, std::string(route) + " " + field->objectName().toStdString());
    }
    ASSERT_TRUE(fs.window->pop()) << route;
  }
  // The flight rules' three numbers, the configuration's six fields, the controls page's
  // sensitivity and axes, the parameter search and editor, the flight-data log's field.
  EXPECT_GE(fields, 19);

  // The flight screen (made anew when the last page closed) has the keys again: P
  // switches to Position mode.
  ASSERT_TRUE(spinUntil([&] {
    return window()->activeFocusItem() && window()->activeFocusItem()->objectName() == QLatin1String("droneScreen");
  }));
  key(QEvent::KeyPress, 'p');
  run(100);
  key(QEvent::KeyRelease, 'p');
  ASSERT_TRUE(fs.advanceUntil([&] { return !commands.empty(); }, Millis(3000)));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].cmd, SystemCommandType::set_mode);
  EXPECT_EQ(commands[0].param0, int32_t(ControlMode::manual_position));
}

// A fence's name typed while the gamepad holds a stick: the field passes on the releases
// of the letters it types (a text field takes presses only), and the flight keys among
// them (w, e, s, f, d) let go of no stick the gamepad holds.
TEST_F(Typing, AFenceNameTypedLetsGoOfNoStickTheGamepadHolds) {
  fs.flight().swapViews();
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  ASSERT_TRUE(fs.window->settle());
  QQuickItem* add = fs.item("geoFenceAdd");
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(window(), Qt::LeftButton, {}, add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
  QQuickItem* name = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (name = fs.item("geoFenceNameField")) != nullptr && name->isVisible(); }));
  name->forceActiveFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(spinUntil([&] { return name->hasActiveFocus(); }));
  (void)spinUntil([] { return false; }, 50);  // the field selects its name once focused
  // The default mapping's pitch is axis 11, inverted: -0.56 is pitch 5000.
  fs.station->services().gamepadService().handleNativeEvent(
      QVariantMap{{"method", "onAxisEvent"}, {"deviceId", 3}, {"axisId", 11}, {"value", -0.56}});
  const ManualControlActor& actor = fs.station->services().manualControlActor();
  ASSERT_NEAR(actor.state().pitch(), 5000, 1e-6);
  typeWord("west field");
  run(200);
  EXPECT_NEAR(actor.state().pitch(), 5000, 1e-6) << actor.state().toString();
  EXPECT_EQ(name->property("text").toString(), QStringLiteral("west field"));
}

// The controls page waiting for the letter to bind: the letter pressed, bound to a mode,
// binds and commands nothing, also when held until it repeats.
TEST_F(Typing, TheKeyPressedToCaptureALetterCommandsNothing) {
  QObject* page = fs.window->push("/controls");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(fs.window->settle());
  auto* box = qobject_cast<QQuickItem*>(findByName(page, "keyBox_keyThrustUp"));
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(window(), Qt::LeftButton, {}, box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint());
  ASSERT_TRUE(spinUntil([&] { return box->property("text").toString() != QStringLiteral("R"); }))
      << "the capture waits: " << box->property("text").toString().toStdString();
  holdWithXRepeat('p');
  expectNothingCommanded("the key capture");
  EXPECT_EQ(fs.station->container().controlsMappingNotifierProvider().value().keyThrustUp, QStringLiteral("p"));
}

}  // namespace typing_qml_test
