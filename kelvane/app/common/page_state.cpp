#include "kelvane/app/common/page_state.h"

#include <QQmlEngine>

PageScreens::PageScreens() : _live(std::make_shared<Live>()) {}

PageScreens::~PageScreens() = default;

void PageScreens::release(const std::function<void()>& released) {
  if (_live->released) return;
  _live->released = true;
  if (released) released();
  // One at a time from the live list: a state's release may destroy other elements (a
  // page that goes with its content), which then untrack themselves.
  const std::shared_ptr<Live> live = _live;
  while (!live->tracked.empty()) {
    PageStateSlotBase* slot = live->tracked.front();
    live->tracked.erase(live->tracked.begin());
    slot->release();
  }
}

PageStateSlotBase::~PageStateSlotBase() {
  if (auto live = _screens.lock()) std::erase(live->tracked, this);
}

bool PageStateSlotBase::startMaking(PageScreens* screens) {
  if (_started || !screens || screens->released()) return false;
  _started = true;
  _screens = screens->_live;
  return true;
}

void PageStateSlotBase::track(QObject* made) {
  QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
  if (auto live = _screens.lock()) live->tracked.push_back(this);
}
