// Every settings and maintenance page as the pilot sees it, in English, Spanish and
// Arabic (mirrored): no text, icon or control lies over another (a row's parts anchored,
// so that they keep apart in both directions of writing), no text is cut short or runs
// out of its row, the edited parameter row keeps its columns under the header's, and the
// text of every control reads at 4.5:1 or better on what it is drawn on. Each page in a state that shows its rows: a loaded parameter
// table with a row edited and its error set, a registered aircraft, a lost interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "kelvane/app/maintenance/parameter_editor_state.h"
#include "kelvane/app/maintenance/qml/tests/maintenance_pages_fixture.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/layout_faults.h"
#include "testkit/station/typing.h"
#include "testkit/station/window_picture.h"

namespace {

using namespace pagestest;

class PagesLook : public MaintenancePagesTest {
 protected:
  // The documentation's pictures of the pages this test looks at, where asked for
  // (KELVANE_DOCS_PICTURES): the parameter table with an edited row, the flight-data log
  // and the configuration with its banner, in English and Arabic.
  void savePicture(const char* route, const char* code) {
    const QString folder = qEnvironmentVariable("KELVANE_DOCS_PICTURES");
    const QString name = QString::fromLatin1(route).mid(1);
    if (folder.isEmpty() || std::string(code) == "es" || !QStringList{"parameters", "ulg", "config"}.contains(name)) return;
    const QString file = QStringLiteral("%1/page-%2%3.png").arg(folder, name, std::string(code) == "ar" ? "-ar" : "");
    EXPECT_TRUE(grabbed(window->window()).save(file)) << file.toStdString();
  }
  void frames() {
    for (int i = 0; i < 4; ++i) {
      window->window()->update();
      QTest::qWait(15);
    }
  }
  // What overlaps, what is cut short or out of its row and what reads too faintly on
  // the shown page.
  QStringList faults(QQuickItem* page) {
    frames();
    EXPECT_GT(visibleParts(page, QRectF(0, 0, window->window()->width(), window->window()->height())).size(), 4u);
    return layoutFaults(page, grabbed(window->window()));
  }
};

TEST_F(PagesLook, NoPartLiesOverAnotherAndEveryControlReadsInEachLanguage) {
  struct Case {
    const char* route;
    std::function<void(QObject* page)> prepare;  // brings the page to the state looked at
  };
  const std::vector<Case> cases{
      {"/settings", {}},
      {"/config", {}},
      {"/flight-rules", {}},
      {"/controls", {}},
      {"/logs", {}},
      {"/calibration", {}},
      {"/registration", {}},
      {"/ulg", {}},
      {"/parameters",
       [this](QObject* page) {
         ASSERT_TRUE(spinUntil([&] { return itemVisible(page, "parameterTable"); }));
         auto* editor = qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
         ASSERT_NE(editor, nullptr);
         editor->startEdit("RATE");
         ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
         editor->editTextEdited("1.5", 3);  // "Invalid number" under the editor
         ASSERT_FALSE(editor->editError().isEmpty());
       }},
  };
  for (const char* code : {"en", "es", "ar"}) {
    SCOPED_TRACE(code);
    auto aircraft = std::make_shared<AnsweringAircraft>();
    aircraft->table.emplace("RATE", intRecord("RATE", 3, 5));
    aircraft->table.emplace("GAIN_WITH_A_LONG_NAME", intRecord("GAIN_WITH_A_LONG_NAME", 7, 7));
    activeAircraft.set(aircraft);
    addresses = {QHostAddress("10.0.0.2")};  // the stored interface is lost: the banner shows
    open(code);
    RegisteredDrone drone;
    drone.nodeAddress = NodeAddress(0x00AB12CD);
    drones.put(drone.nodeAddress, drone);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.route);
      QObject* page = push(c.route);
      ASSERT_NE(page, nullptr);
      clock.advance(Millis(0));
      if (c.prepare) c.prepare(page);
      if (std::string(c.route) == "/config") {
        ASSERT_TRUE(spinUntil([&] { return itemVisible(page, "interfaceLostBanner"); }));
      }
      const QStringList found = faults(qobject_cast<QQuickItem*>(page));
      EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
      savePicture(c.route, code);
      app->navigator().pop();
      ASSERT_TRUE(settle());
    }
    TearDown();
    drones.remove(drone.nodeAddress);
  }
}

// The configuration page's interface-lost banner: under the top bar and above the
// scrolling column, where it stays while the column scrolls, its text readable on the
// warning orange.
TEST_F(PagesLook, TheInterfaceBannerStaysAboveTheScrollingColumnAndReads) {
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    addresses = {QHostAddress("10.0.0.2")};
    open(code);
    QObject* page = push("/config");
    ASSERT_NE(page, nullptr);
    auto* banner = qobject_cast<QQuickItem*>(findByName(page, "interfaceLostBanner"));
    auto* flickable = qobject_cast<QQuickItem*>(findByName(page, "pageFlickable"));
    auto* topBar = qobject_cast<QQuickItem*>(findByName(page, "topBar"));
    ASSERT_TRUE(banner && flickable && topBar);
    ASSERT_TRUE(spinUntil([&] { return banner->isVisible(); }));
    for (QQuickItem* p = banner; p; p = p->parentItem()) EXPECT_NE(p, flickable) << "the banner scrolls with the column";
    frames();
    const QRectF bar = topBar->mapRectToScene(QRectF(0, 0, topBar->width(), topBar->height()));
    const QRectF at = banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height()));
    const QRectF column = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()));
    EXPECT_NEAR(at.top(), bar.bottom(), 0.5);
    EXPECT_NEAR(column.top(), at.bottom(), 0.5);
    flickable->setProperty("contentY", 120);
    frames();
    EXPECT_EQ(banner->mapRectToScene(QRectF(0, 0, banner->width(), banner->height())), at);
    auto* text = qobject_cast<QQuickItem*>(findByName(page, "interfaceLostText"));
    ASSERT_NE(text, nullptr);
    const QImage picture = grabbed(window->window());
    EXPECT_GE(textContrast(picture, paintedTextRect(text).toAlignedRect()), 4.5);
    TearDown();
  }
}

// The edited row keeps its name, value and default columns under the header's in both
// directions of writing: the action column is there in every row, edited or not.
TEST_F(PagesLook, TheEditedParameterRowKeepsItsColumnsUnderTheHeader) {
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    auto aircraft = std::make_shared<AnsweringAircraft>();
    aircraft->table.emplace("RATE", intRecord("RATE", 3, 5));
    aircraft->table.emplace("GAIN", intRecord("GAIN", 7, 7));
    activeAircraft.set(aircraft);
    open(code);
    QObject* page = push("/parameters");
    ASSERT_TRUE(spinUntil([&] { return itemVisible(page, "parameterTable"); }));
    auto* editor = qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
    ASSERT_NE(editor, nullptr);
    editor->startEdit("RATE");
    ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
    window->window()->grabWindow();  // laid out as drawn
    auto sceneX = [&](QObject* root, const char* name, int nth) {
      std::vector<QQuickItem*> found;
      std::function<void(QQuickItem*)> visit = [&](QQuickItem* it) {
        if (it->objectName() == QLatin1String(name) && it->isVisible()) found.push_back(it);
        for (QQuickItem* child : it->childItems()) visit(child);
      };
      visit(qobject_cast<QQuickItem*>(root));
      EXPECT_GT(int(found.size()), nth) << name;
      if (int(found.size()) <= nth) return QRectF();
      std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
      });
      QQuickItem* it = found[size_t(nth)];
      return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    };
    const std::pair<const char*, const char*> columns[] = {
        {"headerName", "rowName"}, {"headerValue", "rowValue"}, {"headerDefault", "rowDefault"}, {"headerActions", "rowActions"}};
    for (const auto& [headerName, rowName] : columns) {
      SCOPED_TRACE(rowName);
      const QRectF header = sceneX(page, headerName, 0);
      for (int row = 0; row < 2; ++row) {  // the edited row (the modified one, first) and the other
        const QRectF column = sceneX(page, rowName, row);
        EXPECT_NEAR(column.left(), header.left(), 1.0) << "row " << row;
        EXPECT_NEAR(column.width(), header.width(), 1.0) << "row " << row;
      }
    }
    // The name column at the reading side.
    const QRectF name = sceneX(page, "headerName", 0), defaults = sceneX(page, "headerDefault", 0);
    EXPECT_EQ(name.center().x() > defaults.center().x(), std::string(code) == "ar");
    TearDown();
  }
}


// A value as long as 1e300 (300 digits) and its default are cut with an ellipsis inside
// their columns, a gutter clear of the next column at the end they read towards (the
// right in English, the left in the mirrored Arabic table).
TEST_F(PagesLook, AValueLongerThanItsColumnIsCutWithAnEllipsisInsideIt) {
  constexpr double kGutter = 8;
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    Bytes value(8), defaultValue(8);
    const double huge = 1e300, hugeBelow = -1e300;
    std::memcpy(value.data(), &huge, 8);
    std::memcpy(defaultValue.data(), &hugeBelow, 8);
    auto aircraft = std::make_shared<AnsweringAircraft>();
    aircraft->table.emplace("HUGE", ParameterValue("HUGE", ParameterValueType::float64, value, defaultValue,
                                                   ParameterSpace::user));
    activeAircraft.set(aircraft);
    open(code);
    QObject* page = push("/parameters");
    ASSERT_TRUE(spinUntil([&] { return itemVisible(page, "parameterTable"); }));
    frames();
    const bool mirrored = std::string(code) == "ar";
    for (const auto& [textName, columnName] : {std::pair{"rowValueText", "rowValue"}, std::pair{"rowDefault", "rowDefault"}}) {
      SCOPED_TRACE(textName);
      auto* text = qobject_cast<QQuickItem*>(findByName(page, textName));
      auto* column = qobject_cast<QQuickItem*>(findByName(page, columnName));
      ASSERT_TRUE(text && column);
      EXPECT_GE(text->property("text").toString().size(), 300);
      EXPECT_TRUE(text->property("truncated").toBool()) << "not cut";
      EXPECT_EQ(text->property("elide").toInt(), int(Qt::ElideRight));
      const QRectF drawn = paintedTextRect(text);
      const QRectF inside = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
      EXPECT_GE(drawn.left(), inside.left() + (mirrored ? kGutter : 0) - 0.5);
      EXPECT_LE(drawn.right(), inside.right() - (mirrored ? 0 : kGutter) + 0.5);
    }
    TearDown();
  }
}

// Every page's section headers stand at the reading side of their column: at its left in
// English, at its right in the mirrored Arabic window, as drawn (the header's bright
// pixels across the whole width of its column).
TEST_F(PagesLook, SectionHeadersStandAtTheReadingSide) {
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    open(code);
    for (const char* route : {"/registration", "/ulg", "/calibration", "/config", "/flight-rules"}) {
      SCOPED_TRACE(route);
      QObject* page = push(route);
      ASSERT_NE(page, nullptr);
      clock.advance(Millis(0));
      frames();
      const QImage picture = grabbed(window->window());
      int headers = 0;
      for (QQuickItem* header : page->findChildren<QQuickItem*>("sectionHeader")) {
        if (!header->isVisible() || !header->parentItem()) continue;
        QQuickItem* column = header->parentItem();
        const QRectF band = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
        const QRectF across = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
        if (band.bottom() > picture.height()) continue;  // below the fold
        int left = INT_MAX, right = -1;
        for (int y = int(band.top()); y < int(band.bottom()); ++y)
          for (int x = int(across.left()); x < int(across.right()); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) < 120) continue;  // the dark page
            left = std::min(left, x);
            right = std::max(right, x);
          }
        ASSERT_GE(right, 0) << header->property("text").toString().toStdString() << ": nothing drawn";
        ++headers;
        if (std::string(code) == "ar") {
          EXPECT_LE(across.right() - right, 4) << header->property("text").toString().toStdString();
        } else {
          EXPECT_LE(left - across.left(), 4) << header->property("text").toString().toStdString();
        }
      }
      EXPECT_GT(headers, 0);
      app->navigator().pop();
      ASSERT_TRUE(settle());
    }
    TearDown();
  }
}

}  // namespace

// An edit of one of the last rows, with the on-screen keyboard, scrolls that row to the
// top over the padding left for the keyboard; when the edit ends, by Return, Escape or the
// restore button, the padding goes and the table comes back within its rows: the pilot
// is never left looking at the last few rows and an empty table below them.
TEST_F(PagesLook, TheTableComesBackWithinItsRowsWhenAnEditOfTheLastRowEnds) {
  auto aircraft = std::make_shared<AnsweringAircraft>();
  for (int i = 0; i < 30; ++i) {
    const std::string name = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
    aircraft->table.emplace(name, intRecord(name, 5, 5));
  }
  activeAircraft.set(aircraft);
  open("en");
  window->window()->requestActivate();
  QObject* page = push("/parameters");
  ASSERT_TRUE(spinUntil([&] { return itemVisible(page, "parameterTable"); }));
  auto* editor = qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
  auto* list = qobject_cast<QQuickItem*>(findByName(page, "parameterList"));
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(editor->useOnscreenKeyboard());
  const std::pair<const char*, std::function<void()>> endings[] = {
      {"Return", [&] { QTest::keyClick(window->window(), Qt::Key_Return); }},
      {"Escape", [&] { QTest::keyClick(window->window(), Qt::Key_Escape); }},
      {"restore", [&] { editor->resetToDefault(); }},
  };
  for (const auto& [how, end] : endings) {
    SCOPED_TRACE(how);
    list->setProperty("contentY", 0.0);
    editor->startEdit("P29");
    ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
    auto* field = qobject_cast<QQuickItem*>(findByName(page, "valueEditor"));
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    // The edited row at the top of the table, the padding under it.
    const auto contentY = [&] { return list->property("contentY").toDouble() - list->property("originY").toDouble(); };
    const auto fieldY = [&] { return field->mapToItem(list, QPointF()).y(); };
    ASSERT_TRUE(spinUntil([&] { return fieldY() >= 0 && fieldY() < 64; })) << fieldY();
    replaceFocusedText(window->window(), QStringLiteral("6"));
    end();
    ASSERT_TRUE(spinUntil([&] { return editor->editingName().isEmpty(); }));
    const auto lastTop = [&] { return std::max(0.0, list->property("contentHeight").toDouble() - list->height()); };
    EXPECT_TRUE(spinUntil([&] { return contentY() <= lastTop() + 0.5; }))
        << "scrolled to " << contentY() << " of rows that end at " << lastTop();
    EXPECT_GE(contentY(), -0.5);
  }
}
