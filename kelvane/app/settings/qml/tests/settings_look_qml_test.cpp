// The settings pages as the pilot sees them, in the rendered window: the hub's language
// menu opens, reads and applies in every language (also from Arabic, with the window
// mirrored), and the pages' texts and controls keep their places and contrast in both
// directions of writing. A QML or Qt warning anywhere (a polish loop among them) fails
// the test.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QFontInfo>
#include <QHostAddress>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "kelvane/app/settings/qml/tests/settings_window_fixture.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/station/layout_faults.h"
#include "testkit/station/loaded_window.h"
#include "testkit/station/temp_settings.h"
#include "testkit/station/window_picture.h"


namespace {


class SettingsLookTest : public SettingsWindowFixture {
 protected:
  void open(const char* languageCode, bool developerMode = true) {
    AppConfig config = AppConfig::defaults();
    config.developerModeEnabled = developerMode;
    config.networkInterfaceIp = "10.0.0.2";
    config.languageCode = languageCode;
    openWindow(config, "10.0.0.2");
  }

  QQuickWindow* win() const { return window->window(); }
  QQuickItem* item(QObject* root, const char* name) const {
    auto* found = qobject_cast<QQuickItem*>(findByName(root, name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Renders a few frames so that layouts and popups settle and a loop among them shows.
  void frames(int count = 6) {
    for (int i = 0; i < count; ++i) {
      win()->update();
      QTest::qWait(15);
    }
  }
  void tapAt(QQuickItem* target) {
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(win(), Qt::LeftButton, {}, at);
    frames(2);
  }
  // The menu's entries, in their order on screen.
  static std::vector<QQuickItem*> entriesOf(QQuickItem* menuContent) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* child : menuContent->childItems())
      if (child->isVisible() && child->property("text").isValid() && child->height() > 0) out.push_back(child);
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    return out;
  }
};

// Where the tests write the pictures of the documentation, when asked to.
QString docsPicture(const char* name) {
  const QByteArray folder = qgetenv("KELVANE_DOCS_PICTURES");
  return folder.isEmpty() ? QString() : QString::fromLocal8Bit(folder) + '/' + QString::fromLatin1(name);
}

// Text that a pilot can read differs from its fill by at least this much luminance
// (0..255): white on white spreads by 0, grey 0x9E on 0x1A by about 130.
constexpr double kReadable = 90;

// Each entry of the open menu shows its whole text, readable against the menu's fill and
// inside the menu's box.
void expectReadableEntries(QQuickWindow* window, QQuickItem* menuBox, const std::vector<QQuickItem*>& entries) {
  const QImage picture = grabbed(window);
  const QRect box = pictureRect(menuBox, picture);
  for (QQuickItem* entry : entries) {
    auto* text = qobject_cast<QQuickItem*>(entry->property("contentItem").value<QObject*>());
    ASSERT_NE(text, nullptr);
    const QString shown = text->property("text").toString();
    SCOPED_TRACE(shown.toStdString());
    const QRect at = pictureRect(text, picture);
    EXPECT_GT(luminanceSpread(picture, at), kReadable);
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_LE(text->property("contentWidth").toDouble(), text->width() + 0.5);
    EXPECT_TRUE(box.contains(pictureRect(entry, picture))) << "entry outside the menu";
  }
}

struct LanguageCase {
  const char* start;
  const char* rowText;  // the stored language's name on the row
};

const LanguageCase kLanguages[] = {
    {"en", "English"},
    {"es", "Español"},
    {"ar", "العربية"},
};

TEST_F(SettingsLookTest, TheLanguageMenuIsReadableInEveryLanguageAndClosesOnEscOrATapOutside) {
  for (const LanguageCase& c : kLanguages) {
    SCOPED_TRACE(c.start);
    open(c.start);
    QObject* hub = window->push("/settings");
    ASSERT_NE(hub, nullptr);
    frames();
    EXPECT_EQ(textOfItem(hub, "storedLanguage"), QString::fromUtf8(c.rowText) + QString::fromUtf8("  \u25BE"));
    QQuickItem* row = item(hub, "localeRow");
    QObject* menu = findByName(hub, "languageMenu");
    ASSERT_TRUE(row && menu);
    tapAt(row);
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    frames();
    auto* content = qobject_cast<QQuickItem*>(menu->property("contentItem").value<QObject*>());
    auto* box = qobject_cast<QQuickItem*>(menu->property("background").value<QObject*>());
    ASSERT_TRUE(content && box);
    const std::vector<QQuickItem*> entries = entriesOf(content);
    ASSERT_EQ(entries.size(), 4u);
    expectReadableEntries(win(), box, entries);
    // The entries' text is the size of the rows' titles.
    auto* rowTitle = item(row, "entryTitle");
    ASSERT_NE(rowTitle, nullptr);
    const int rowSize = QFontInfo(rowTitle->property("font").value<QFont>()).pixelSize();
    for (QQuickItem* entry : entries) {
      auto* text = qobject_cast<QQuickItem*>(entry->property("contentItem").value<QObject*>());
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(QFontInfo(text->property("font").value<QFont>()).pixelSize(), rowSize);
    }
    // The menu stays inside the window.
    EXPECT_TRUE(QRectF(0, 0, win()->width(), win()->height())
                    .contains(box->mapRectToScene(QRectF(0, 0, box->width(), box->height()))));

    // A hovered entry is lit against the others.
    const QImage before = grabbed(win());
    const QPoint second = entries[1]->mapToScene(QPointF(6, entries[1]->height() / 2)).toPoint();
    QTest::mouseMove(win(), second);
    frames(3);
    const QImage lit = grabbed(win());
    EXPECT_GT(luminanceOf(lit.pixelColor(second)), luminanceOf(before.pixelColor(second)) + 8);

    QTest::keyClick(win(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); })) << "Esc";
    tapAt(row);
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    QTest::mouseClick(win(), Qt::LeftButton, {}, QPoint(640, 760));
    EXPECT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); })) << "tap outside";
    if (QString::fromLatin1(c.start) == "en") {
      const QString picture = docsPicture("settings-hub.png");
      if (!picture.isEmpty()) {
        EXPECT_TRUE(grabbed(win()).save(picture));
      }
    }
    if (QString::fromLatin1(c.start) == "ar") {
      const QString picture = docsPicture("settings-hub-ar.png");
      if (!picture.isEmpty()) {
        EXPECT_TRUE(grabbed(win()).save(picture));
      }
    }
    TearDown();
  }
}

// In Arabic the window is mirrored: the menu opens and reads there, and a pilot switches
// to English and back from the hub by tapping the entries.
TEST_F(SettingsLookTest, FromArabicThePilotSwitchesToEnglishAndBackOnTheHub) {
  open("ar");
  QObject* hub = window->push("/settings");
  ASSERT_NE(hub, nullptr);
  QQuickItem* row = item(hub, "localeRow");
  QObject* menu = findByName(hub, "languageMenu");
  ASSERT_TRUE(row && menu);
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    frames();
    tapAt(row);
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    frames(10);  // a popup that never settles would loop here
    auto* entry = qobject_cast<QQuickItem*>(findByName(win()->contentItem(), (std::string("languageEntry_") + code).c_str()));
    ASSERT_NE(entry, nullptr);
    tapAt(entry);
    ASSERT_TRUE(spinUntil([&] { return window->app().localization().language() == code; }));
    EXPECT_EQ(window->app().localization().rightToLeft(), std::string(code) == "ar");
    EXPECT_FALSE(menu->property("visible").toBool());
  }
  EXPECT_EQ(container->appConfigNotifierProvider().value().languageCode, "ar");
  EXPECT_EQ(textOfItem(hub, "topBarTitle"), QString::fromUtf8("الإعدادات"));
}

// The x where the chevron's middle row is brightest: its tip.
int tipOf(const QImage& picture, const QRect& at) {
  const int y = at.center().y();
  int best = at.left();
  double brightest = -1;
  for (int x = at.left(); x <= at.right(); ++x) {
    const double l = luminanceOf(picture.pixelColor(x, y));
    if (l > brightest) brightest = l, best = x;
  }
  return best;
}

// The hub's chevrons point to the end of the line; the back arrow stays readable while
// hovered; the switch is dark, in both directions of writing.
TEST_F(SettingsLookTest, ChevronsBackArrowAndSwitchReadInBothDirections) {
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    const bool rtl = std::string(code) == "ar";
    open(code);
    QObject* hub = window->push("/settings");
    ASSERT_NE(hub, nullptr);
    frames();
    QImage picture = grabbed(win());
    auto* chevron = item(hub, "chevron");
    ASSERT_NE(chevron, nullptr);
    const QRect at = pictureRect(chevron, picture);
    const int tip = tipOf(picture, at);
    if (rtl) {
      EXPECT_LT(tip, at.center().x()) << "the chevron points to the left";
    } else {
      EXPECT_GT(tip, at.center().x()) << "the chevron points to the right";
    }

    // The switch: off, a dark track with a light knob at the line's start; on, the
    // accent-blue track with the knob at the line's end.
    auto* overlaySwitch = item(hub, "performanceOverlaySwitch");
    ASSERT_NE(overlaySwitch, nullptr);
    auto* track = qobject_cast<QQuickItem*>(overlaySwitch->property("indicator").value<QObject*>());
    ASSERT_NE(track, nullptr);
    const QRect trackAt = pictureRect(track, picture);
    EXPECT_LT(meanLuminance(picture, trackAt), 110) << "a light switch";
    EXPECT_GT(luminanceSpread(picture, trackAt), kReadable) << "no knob to see";
    const int offTip = tipOf(picture, trackAt);
    EXPECT_EQ(offTip < trackAt.center().x(), !rtl) << "the knob of an off switch at the start";
    QTest::mouseClick(win(), Qt::LeftButton, {}, overlaySwitch->mapToScene(QPointF(overlaySwitch->width() / 2, overlaySwitch->height() / 2)).toPoint());
    frames(3);
    ASSERT_TRUE(container->showPerformanceOverlayProvider().value());
    picture = grabbed(win());
    const QColor onTrack = picture.pixelColor(rtl ? trackAt.right() - 6 : trackAt.left() + 6, trackAt.center().y());
    EXPECT_GT(onTrack.blue(), onTrack.red() + 80) << "the on track is not blue";
    EXPECT_EQ(tipOf(picture, trackAt) > trackAt.center().x(), !rtl) << "the knob of an on switch at the end";
    container->showPerformanceOverlayProvider().notifier().close();

    QQuickItem* back = item(hub, "backButton");
    ASSERT_NE(back, nullptr);
    QTest::mouseMove(win(), back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    frames(3);
    picture = grabbed(win());
    const QRect backAt = pictureRect(back, picture);
    EXPECT_GT(luminanceSpread(picture, backAt), 150) << "the arrow on its hovered fill";
    EXPECT_LT(meanLuminance(picture, backAt), 110) << "a light square under the arrow";
    TearDown();
  }
}

// The interface chooser's list on the configuration page: each address readable.
TEST_F(SettingsLookTest, TheInterfaceListIsReadable) {
  for (const char* code : {"en", "es", "ar"}) {
    SCOPED_TRACE(code);
    open(code);
    QObject* page = window->push("/config");
    ASSERT_NE(page, nullptr);
    clock.advance(Millis(0));  // the first interface listing
    frames();
    QQuickItem* dropdown = item(page, "interfaceDropdown");
    ASSERT_NE(dropdown, nullptr);
    QImage picture = grabbed(win());
    EXPECT_GT(luminanceSpread(picture, pictureRect(dropdown, picture)), kReadable);
    EXPECT_LT(meanLuminance(picture, pictureRect(dropdown, picture)), 110) << "a light combo box";
    tapAt(dropdown);
    QObject* popup = dropdown->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
    frames();
    auto* list = qobject_cast<QQuickItem*>(popup->property("contentItem").value<QObject*>());
    ASSERT_NE(list, nullptr);
    picture = grabbed(win());
    auto* listContent = qobject_cast<QQuickItem*>(list->property("contentItem").value<QObject*>());
    ASSERT_NE(listContent, nullptr);
    int rows = 0;
    for (QQuickItem* row : listContent->childItems()) {
      if (!row->isVisible() || row->height() <= 0 || !row->property("text").isValid()) continue;
      ++rows;
      SCOPED_TRACE(row->property("text").toString().toStdString());
      EXPECT_GT(luminanceSpread(picture, pictureRect(row, picture)), kReadable);
      // The current choice is lit in the accent colour; the others are dark.
      if (!row->property("highlighted").toBool()) {
        EXPECT_LT(meanLuminance(picture, pictureRect(row, picture)), 110) << "a light row";
      }
    }
    EXPECT_EQ(rows, 2);
    TearDown();
  }
}

// What a page's texts and fields show at: the item spans its column, and its text sits
// at the start of the line (the left in English, the right in Arabic).
void expectReadingSide(QQuickItem* column, bool rtl) {
  const int start = rtl ? Qt::AlignRight : Qt::AlignLeft;
  int checked = 0;
  std::function<void(QQuickItem*)> visit = [&](QQuickItem* it) {
    for (QQuickItem* child : it->childItems()) {
      if (!child->isVisible()) continue;
      const QVariant align = child->property("effectiveHorizontalAlignment");
      const QString text = child->property("text").toString();
      const QString name = child->objectName();
      const bool field = child->inherits("QQuickTextInput");
      const bool label = child->inherits("QQuickText") && !text.isEmpty() && child->width() > column->width() / 2;
      if (child->inherits("QQuickCheckBox")) {
        // The box at the start of the line, the check box across its column.
        auto* box = qobject_cast<QQuickItem*>(child->property("indicator").value<QObject*>());
        EXPECT_NE(box, nullptr);
        if (box) {
          const double boxX = box->mapToItem(column, QPointF(box->width() / 2, 0)).x();
          EXPECT_EQ(boxX > column->width() / 2, rtl) << "the check box's box at the end of the line";
        }
        ++checked;
      }
      if (align.isValid() && (field || label)) {
        SCOPED_TRACE((name + " " + text).toStdString());
        EXPECT_EQ(align.toInt() & Qt::AlignHorizontal_Mask, start);
        ++checked;
      }
      visit(child);
    }
  };
  visit(column);
  EXPECT_GT(checked, 8);
}

struct PageCase {
  const char* route;
  const char* content;
};

const PageCase kEditorPages[] = {
    {"/config", "configContent"},
    {"/flight-rules", "flightRulesContent"},
};

// Labels, hints and values start at the reading side in both directions, and follow a
// change of language at once: "Reset defaults" on the configuration page brings the
// system's English back, and every field realigns without a restart.
TEST_F(SettingsLookTest, EditorPagesAlignToTheReadingSideAndFollowTheLanguage) {
  for (const PageCase& c : kEditorPages) {
    SCOPED_TRACE(c.route);
    for (const char* code : {"en", "ar"}) {
      SCOPED_TRACE(code);
      open(code);
      QObject* page = window->push(c.route);
      ASSERT_NE(page, nullptr);
      clock.advance(Millis(0));
      frames();
      auto* content = qobject_cast<QQuickItem*>(findByName(page, c.content));
      ASSERT_NE(content, nullptr);
      expectReadingSide(content, std::string(code) == "ar");
      TearDown();
    }
  }
  open("ar");
  QObject* page = window->push("/config");
  ASSERT_NE(page, nullptr);
  clock.advance(Millis(0));
  auto* content = qobject_cast<QQuickItem*>(findByName(page, "configContent"));
  ASSERT_NE(content, nullptr);
  QObject* reset = findByName(page, "resetDefaultsButton");
  ASSERT_NE(reset, nullptr);
  QMetaObject::invokeMethod(reset, "clicked");
  ASSERT_TRUE(spinUntil([&] { return window->app().localization().language() == "en"; }));
  frames();
  expectReadingSide(content, false);
}

// The buttons of a page's top bar keep the margins they have in English in every
// language: as far from the bar's top and bottom edges, and the last as far from its end,
// which is the left in the mirrored Arabic window. The Arabic face's taller lines do not make a
// button taller.
TEST_F(SettingsLookTest, TheTopBarButtonsKeepTheirMarginsInEveryLanguageMirrored) {
  struct Margins {
    double top, bottom, end;
  };
  std::map<std::string, Margins> english;
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    const bool mirrored = std::string(code) == "ar";
    open(code);
    for (const char* route : {"/config", "/flight-rules"}) {
      SCOPED_TRACE(route);
      QObject* page = window->push(route);
      ASSERT_NE(page, nullptr);
      clock.advance(Millis(0));
      frames();
      QQuickItem* bar = item(page, "topBar");
      ASSERT_NE(bar, nullptr);
      const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
      int buttons = 0;
      for (const char* name : {"saveButton", "resetDefaultsButton"}) {
        auto* button = qobject_cast<QQuickItem*>(findByName(bar, name));
        if (!button || !button->isVisible()) continue;
        ++buttons;
        const QRectF at = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const Margins m{at.top() - barRect.top(), barRect.bottom() - at.bottom(),
                        mirrored ? at.left() - barRect.left() : barRect.right() - at.right()};
        const std::string key = std::string(route) + " " + name;
        if (!mirrored) {
          english[key] = m;
          continue;
        }
        ASSERT_TRUE(english.count(key)) << key;
        EXPECT_NEAR(m.top, english[key].top, 0.5) << name;
        EXPECT_NEAR(m.bottom, english[key].bottom, 0.5) << name;
        if (std::string(name) == "saveButton") {  // the last of the row, at the bar's end
          EXPECT_NEAR(m.end, english[key].end, 0.5) << name << " from the bar's end";
        }
      }
      EXPECT_GT(buttons, 0);
      window->pop();
      frames(2);
    }
    TearDown();
  }
}

// The controls mapping page reads from the reading side too: in Arabic every row starts
// at the right, its label at the right edge and its key box, field or switch to the left
// of it, and the sections' captions sit at the right.
TEST_F(SettingsLookTest, TheControlsRowsStartAtTheReadingSide) {
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    const bool rtl = std::string(code) == "ar";
    open(code);
    QObject* page = window->push("/controls");
    ASSERT_NE(page, nullptr);
    clock.advance(Millis(0));
    frames();
    auto* content = qobject_cast<QQuickItem*>(findByName(page, "controlsContent"));
    ASSERT_NE(content, nullptr);
    int checked = 0;
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* it) {
      for (QQuickItem* child : it->childItems()) {
        if (!child->isVisible()) continue;
        const QString name = child->objectName();
        const bool control = name.startsWith("keyBox_") || name.startsWith("axisField_") || name.startsWith("switch_");
        if (control || name.startsWith("sectionCaption_")) {
          SCOPED_TRACE(name.toStdString());
          const QQuickItem* drawn = control ? child : child->childItems().value(0);
          ASSERT_NE(drawn, nullptr);
          const QRectF r = drawn->mapRectToItem(content, QRectF(0, 0, drawn->width(), drawn->height()));
          // A control sits in the row's first part, a caption's text at its start.
          const double from = rtl ? content->width() - r.right() : r.left();
          if (control) {
            EXPECT_GT(from, 150) << "a label comes first";
            EXPECT_LT(from, content->width() / 2);
          } else {
            EXPECT_EQ(drawn->property("effectiveHorizontalAlignment").toInt() & Qt::AlignHorizontal_Mask,
                      rtl ? Qt::AlignRight : Qt::AlignLeft);
          }
          ++checked;
        }
        visit(child);
      }
    };
    visit(content);
    EXPECT_GT(checked, 12);
    TearDown();
  }
}

// The sensitivity's range keeps its numbers and units in their left-to-right order inside
// the right-to-left text of Arabic, as in the other languages: "(0.5 → 10°/s)".
TEST_F(SettingsLookTest, TheSensitivityRangeReadsLeftToRightInEveryLanguage) {
  for (const char* code : {"en", "es", "ar"}) {
    SCOPED_TRACE(code);
    open(code);
    QObject* page = window->push("/controls");
    ASSERT_NE(page, nullptr);
    clock.advance(Millis(0));
    frames();
    auto* unit = qobject_cast<QQuickItem*>(findByName(page, "sensitivityUnit"));
    ASSERT_NE(unit, nullptr);
    const QString text = unit->property("text").toString();
    const int from = text.indexOf("0.5"), to = text.indexOf("10"), per = text.indexOf("/s");
    ASSERT_TRUE(from >= 0 && to > from && per > to) << text.toStdString();
    EXPECT_LT(drawnGlyphX(unit, from), drawnGlyphX(unit, to)) << text.toStdString();
    EXPECT_LT(drawnGlyphX(unit, to), drawnGlyphX(unit, per)) << text.toStdString();
    EXPECT_LT(drawnGlyphX(unit, text.indexOf('(')), drawnGlyphX(unit, from)) << text.toStdString();
    TearDown();
  }
}

}  // namespace
