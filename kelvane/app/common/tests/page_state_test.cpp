// PageScreens and PageStateSlot over plain QObjects: a state is made once, owned by its
// element (never by the QML engine), and at the release dropped or disposed as its element says, in either order
// of the screens' and the elements' going.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include "kelvane/app/common/page_state.h"

namespace {

class State : public QObject {
 public:
  explicit State(QObject* parent) : QObject(parent) {}
  ~State() override {
    if (onDestroyed) onDestroyed();
  }
  void dispose() { ++disposals; }

  int disposals = 0;
  std::function<void()> onDestroyed;
};

// The part of a page-state element the mechanism sees: the slot and its NOTIFY count.
template <AtRelease atRelease>
class Element : public QObject {
 public:
  Element() : slot([this] { ++changes; }) {}
  // What componentComplete() does.
  void complete(PageScreens* screens) {
    slot.complete(screens, [this] {
      ++makes;
      return new State(this);
    });
  }
  State* state() const { return slot.get(); }

  int makes = 0;
  int changes = 0;
  PageStateSlot<State, atRelease> slot;
};

TEST(PageStateSlot, MakesItsStateOnceWithScreensThatAreNotReleased) {
  PageScreens screens;
  Element<AtRelease::drop> element;
  element.complete(nullptr);
  EXPECT_EQ(element.makes, 0);
  element.complete(&screens);
  ASSERT_NE(element.state(), nullptr);
  EXPECT_EQ(element.state()->parent(), &element);
  EXPECT_EQ(QQmlEngine::objectOwnership(element.state()), QQmlEngine::CppOwnership);  // no collection
  EXPECT_EQ(element.changes, 1);
  element.complete(&screens);
  EXPECT_EQ(element.makes, 1);

  screens.release();
  Element<AtRelease::drop> late;
  late.complete(&screens);
  EXPECT_EQ(late.makes, 0);
  EXPECT_EQ(late.state(), nullptr);
}

TEST(PageStateSlot, TheReleaseDropsOrDisposesAsTheElementSays) {
  PageScreens screens;
  Element<AtRelease::drop> dropped;
  Element<AtRelease::dispose> disposed;
  dropped.complete(&screens);
  disposed.complete(&screens);
  QPointer<State> droppedState = dropped.state();
  QPointer<State> disposedState = disposed.state();

  // Told first, while every state still stands.
  int told = 0;
  screens.release([&] {
    ++told;
    EXPECT_TRUE(screens.released());
    EXPECT_FALSE(droppedState.isNull());
    EXPECT_EQ(disposedState->disposals, 0);
  });
  screens.release([&] { ++told; });
  EXPECT_EQ(told, 1);

  EXPECT_TRUE(droppedState.isNull());
  EXPECT_EQ(dropped.state(), nullptr);
  EXPECT_EQ(dropped.changes, 2);

  ASSERT_FALSE(disposedState.isNull());
  EXPECT_EQ(disposed.state(), disposedState.data());
  EXPECT_EQ(disposedState->disposals, 1);
  EXPECT_EQ(disposed.changes, 1);
}

TEST(PageStateSlot, EitherTheScreensOrTheElementMayGoFirst) {
  QPointer<State> gone;
  {
    PageScreens screens;
    auto early = std::make_unique<Element<AtRelease::drop>>();
    early->complete(&screens);
    gone = early->state();
    early.reset();
    EXPECT_TRUE(gone.isNull());
    screens.release();
  }

  auto screens = std::make_unique<PageScreens>();
  Element<AtRelease::dispose> element;
  element.complete(screens.get());
  QPointer<State> kept = element.state();
  screens.reset();
  ASSERT_FALSE(kept.isNull());
  EXPECT_EQ(kept->disposals, 0);
}

// A page that goes with its content: dropping one state destroys another element, which
// the release then no longer reaches.
TEST(PageStateSlot, AStateWhoseDropDestroysAnotherElement) {
  PageScreens screens;
  Element<AtRelease::drop> first;
  auto second = std::make_unique<Element<AtRelease::drop>>();
  first.complete(&screens);
  second->complete(&screens);
  QPointer<State> secondState = second->state();
  first.state()->onDestroyed = [&second] { second.reset(); };
  screens.release();
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(secondState.isNull());
  EXPECT_EQ(first.state(), nullptr);
}

}  // namespace
