#pragma once
// The page navigator's C++ side: pages ask for a route by name, the route table decides
// the page with the developer mode of that moment, and the window's page stack (QML)
// pushes it. The main flight screen is the bottom page.

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QUrl>

#include "kelvane/app/shell/route_table.h"
#include "kelvane/providers/state_holder.h"

class Navigator : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The station's navigator comes with its window.")

 public:
  explicit Navigator(Holder<bool>& developerMode, QObject* parent = nullptr);

  // Opens the page of the route on top of the others.
  Q_INVOKABLE void push(const QString& routeName);
  // Closes the top page (the bottom page stays).
  Q_INVOKABLE void pop();

  // The page the route opens now.
  Q_INVOKABLE QUrl pageUrlOf(const QString& routeName) const;

 signals:
  // page: pageName() of the chosen page; held: whether it stays alive while covered.
  void pushRequested(const QUrl& url, const QString& page, bool held, const QString& routeName);
  void popRequested();

 private:
  Holder<bool>& _developerMode;
};
