#include "kelvane/app/shell/reading_order.h"

#include <QtQuick/private/qquicktextinput_p.h>
#include <QtQuick/private/qquicktextinput_p_p.h>

ReadingOrderAttached::ReadingOrderAttached(QObject* field) : QObject(field) {}

void ReadingOrderAttached::setLeftToRight(bool on) {
  if (on == _leftToRight) return;
  _leftToRight = on;
  // Qt Quick has no property for a field's direction: its private setting, which the
  // field's text does not change.
  if (auto* input = qobject_cast<QQuickTextInput*>(parent()))
    QQuickTextInputPrivate::get(input)->setLayoutDirection(on ? Qt::LeftToRight : Qt::LayoutDirectionAuto);
  emit leftToRightChanged();
}
