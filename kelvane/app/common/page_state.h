#pragma once
// The one form of a page's state element: a QML element with a required `screens` input
// that makes its state once its component is complete, owns it (the state is its child,
// and the QML engine never collects it), and lets it go when its screens are released:
//   ParameterEditorPageState { id: pageState; screens: Station.maintenance }
//
// moc needs the QML-facing classes concrete, so the mechanism is two members:
//   - PageScreens, in the screens object the page reads (MaintenanceScreens, ...):
//     release() runs at the start of the exit sequence, before the services and holders
//     the states read are disposed. It reaches every state that a live element made, in
//     the order they were made, as its element's AtRelease says; nothing is made
//     afterwards. Idempotent.
//   - PageStateSlot<State, AtRelease>, in the element: the one state the element made.
//     complete() makes it once, from componentComplete() (a later change of `screens`
//     makes nothing); without screens, or after their release, nothing is made.
// Either may go first: an element destroyed before the release takes its state with it,
// and screens destroyed before an element leave the element its state. Event loop only.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QPointer>

// What the release does to a state made.
enum class AtRelease {
  // The state is destroyed and the element's property turns null (cleared first, so no
  // binding reads a state being destroyed): for pages that drop their content while
  // their screens are no longer live.
  drop,
  // The state's dispose() ends its waits, timers and subscriptions, and the page keeps
  // showing it unchanged until the page goes.
  dispose,
};

class PageStateSlotBase;

class PageScreens {
 public:
  PageScreens();
  ~PageScreens();
  PageScreens(const PageScreens&) = delete;
  PageScreens& operator=(const PageScreens&) = delete;

  bool released() const { return _live->released; }
  // released: runs once released() is true, before any state is reached (the screens
  // tell their pages, which drop their content first).
  void release(const std::function<void()>& released = {});

 private:
  friend class PageStateSlotBase;
  // Shared with the slots tracked, so that each side may go first.
  struct Live {
    bool released = false;
    std::vector<PageStateSlotBase*> tracked;
  };
  std::shared_ptr<Live> _live;
};

// The part of a slot that does not depend on the state's type.
class PageStateSlotBase {
 public:
  PageStateSlotBase(const PageStateSlotBase&) = delete;
  PageStateSlotBase& operator=(const PageStateSlotBase&) = delete;

 protected:
  // changed: emits the element's NOTIFY signal of its state property.
  explicit PageStateSlotBase(std::function<void()> changed) : _changed(std::move(changed)) {}
  ~PageStateSlotBase();

  // True once, when the slot may make its state now.
  bool startMaking(PageScreens* screens);
  // The state was made: the QML engine never collects it, and the screens' release
  // reaches it.
  void track(QObject* made);
  void changed() const { _changed(); }

 private:
  friend class PageScreens;
  virtual void release() = 0;

  std::function<void()> _changed;
  std::weak_ptr<PageScreens::Live> _screens;
  bool _started = false;
};

template <typename State, AtRelease atRelease>
class PageStateSlot final : public PageStateSlotBase {
  static_assert(atRelease != AtRelease::dispose || requires(State& s) { s.dispose(); },
                "a state disposed at the release has a dispose()");

 public:
  explicit PageStateSlot(std::function<void()> changed) : PageStateSlotBase(std::move(changed)) {}

  State* get() const { return _state; }

  // make(): the new state, a child of the element, or null (the page then shows only its
  // frame).
  template <typename Make>
  void complete(PageScreens* screens, Make&& make) {
    if (!startMaking(screens)) return;
    _state = std::forward<Make>(make)();
    if (!_state) return;
    track(_state);
    changed();
  }

 private:
  void release() override {
    if constexpr (atRelease == AtRelease::drop) {
      State* held = _state.data();
      if (!held) return;
      _state.clear();
      delete held;
      changed();
    } else {
      if (_state) _state->dispose();
    }
  }

  QPointer<State> _state;
};
