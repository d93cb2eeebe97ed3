/*
 * Turns a route name into a page through the route table, reading the developer mode at each call,
 * and leaves the page stack to the signals' receiver.
 */
#include "kelvane/app/shell/navigator.h"

Navigator::Navigator(Holder<bool>& developerMode, QObject* parent) : QObject(parent), _developerMode(developerMode) {}

void Navigator::push(const QString& routeName) {
  const RoutePage page = resolveRoute(routeName, _developerMode.value());
  emit pushRequested(pageUrl(page), pageName(page), heldWhileCovered(page), routeName);
}

void Navigator::pop() { emit popRequested(); }

QUrl Navigator::pageUrlOf(const QString& routeName) const {
  return pageUrl(resolveRoute(routeName, _developerMode.value()));
}
