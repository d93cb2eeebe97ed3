// The main flight screen's menu and the performance overlay as the pilot sees them, in
// the rendered window in English, Spanish and Arabic: the menu's entries are readable on
// its dark box, a hovered entry is lit, Esc and a tap outside close it; the overlay never
// covers the interface banner's "Open". Any QML or Qt warning fails the test.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/window_picture.h"

namespace {

// Text that a pilot can read differs from its fill by at least this much luminance.
constexpr double kReadable = 90;

void frames(QQuickWindow* window, int count = 4) {
  for (int i = 0; i < count; ++i) {
    window->update();
    QTest::qWait(15);
  }
}

const char* const kLanguages[] = {"en", "es", "ar"};

TEST(MainMenu, ReadsLightsAndClosesInEveryLanguage) {
  for (const char* code : kLanguages) {
    SCOPED_TRACE(code);
    FlightStationOptions options = FlightStationOptions::withoutAircraft();
    options.languageCode = QString::fromLatin1(code);
    FlightStation fs(options);
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    QQuickWindow* win = fs.window->window();
    QQuickItem* button = fs.item("menuButton");
    ASSERT_TRUE(button);

    win->requestActivate();
    frames(win);  // the screen takes the keyboard focus once it is shown
    // The button's own tap (where other overlays lie is the screen's layout test's); the
    // menu is made at the first one.
    ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
    QObject* menu = findByName(fs.screen, "mainMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    frames(win);
    auto* box = qobject_cast<QQuickItem*>(menu->property("background").value<QObject*>());
    ASSERT_NE(box, nullptr);
    std::vector<QQuickItem*> entries;
    for (int i = 0; i < 3; ++i) {
      auto* entry = qobject_cast<QQuickItem*>(findByName(win->contentItem(), ("menuEntry" + std::to_string(i)).c_str()));
      if (entry && entry->isVisible()) entries.push_back(entry);
    }
    ASSERT_EQ(entries.size(), static_cast<size_t>(fs.flight().menuEntries()->rowCount()));
    ASSERT_GE(entries.size(), 2u);
    QImage picture = grabbed(win);
    const QRect boxAt = pictureRect(box, picture);
    EXPECT_LT(meanLuminance(picture, boxAt), 110) << "a light menu";
    for (QQuickItem* entry : entries) {
      auto* text = qobject_cast<QQuickItem*>(entry->property("contentItem").value<QObject*>());
      ASSERT_NE(text, nullptr);
      SCOPED_TRACE(text->property("text").toString().toStdString());
      EXPECT_GT(luminanceSpread(picture, pictureRect(text, picture)), kReadable);
      EXPECT_FALSE(text->property("truncated").toBool());
      EXPECT_TRUE(boxAt.contains(pictureRect(entry, picture)));
    }
    const QByteArray folder = qgetenv("KELVANE_DOCS_PICTURES");
    if (!folder.isEmpty()) {
      const QString name = std::string(code) == "en" ? QStringLiteral("main-menu.png")
                                                     : QStringLiteral("main-menu-%1.png").arg(QLatin1String(code));
      EXPECT_TRUE(picture.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name));
    }

    // A hovered entry is lit.
    const QPoint start = entries[0]->mapToScene(QPointF(6, entries[0]->height() / 2)).toPoint();
    const double unlit = luminanceOf(picture.pixelColor(start));
    QTest::mouseMove(win, start);
    frames(win);
    EXPECT_GT(luminanceOf(grabbed(win).pixelColor(start)), unlit + 8);

    QTest::keyClick(win, Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); })) << "Esc";
    ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(640, 300));
    EXPECT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); })) << "tap outside";
  }
}

// With the performance overlay on and the interface-selection banner shown, the banner's
// "Open" stays uncovered and takes a tap, in both directions of writing.
TEST(PerformanceOverlay, LeavesTheBannersOpenUncovered) {
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    FlightStationOptions options = FlightStationOptions::withoutAircraft();
    options.languageCode = QString::fromLatin1(code);
    FlightStation fs(options);
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    QQuickWindow* win = fs.window->window();
    fs.station->container().showPerformanceOverlayProvider().notifier().toggle();
    QQuickItem* overlay = qobject_cast<QQuickItem*>(findByName(win->contentItem(), "performanceOverlay"));
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(spinUntil([&] { return overlay->isVisible(); }));
    // No interface chosen: the banner with its "Open" shows.
    AppConfigNotifier& config = fs.station->container().appConfigNotifierProvider().notifier();
    AppConfig none = config.state();
    none.networkInterfaceIp.clear();
    const auto cleared = spinTask(config.updateConfig(none));
    ASSERT_TRUE(cleared.value && cleared.value->ok());
    ASSERT_TRUE(spinUntil([&] { return itemVisible(fs.screen, "interfaceSelectionBanner"); }));
    QQuickItem* banner = fs.item("interfaceSelectionBanner");
    ASSERT_NE(banner, nullptr);
    frames(win);
    auto* open = qobject_cast<QQuickItem*>(findByName(banner, "bannerOpen"));
    ASSERT_NE(open, nullptr);
    const QRectF openAt = open->mapRectToScene(QRectF(0, 0, open->width(), open->height()));
    const QRectF overlayAt = overlay->mapRectToScene(QRectF(0, 0, overlay->width(), overlay->height()));
    EXPECT_FALSE(openAt.intersects(overlayAt));
    EXPECT_EQ(win->contentItem()->childAt(openAt.center().x(), openAt.center().y()) == overlay, false);
    fs.station->container().showPerformanceOverlayProvider().notifier().close();
  }
}

}  // namespace
