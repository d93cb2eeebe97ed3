/*
 * Passes each gesture on a row to the page state with the row's fixed id, after checking that the
 * row's kind supports it; a call that does not fit the kind does nothing. Nothing here changes
 * what the row shows: that comes back from the page state through show().
 */
#include "kelvane/app/settings/controls_mapping/controls_mapping_rows.h"

#include "kelvane/app/settings/controls_mapping/controls_mapping_state.h"

ControlsMappingRow::ControlsMappingRow(ControlsMappingState& page, Kind kind, QString bindingId, QString invertId,
                                       QString label, bool digitsOnly, QObject* parent)
    : QObject(parent),
      _page(page),
      _kind(kind),
      _bindingId(std::move(bindingId)),
      _invertId(std::move(invertId)),
      _label(std::move(label)),
      _digitsOnly(digitsOnly) {}

// The new view is stored before the signal, so a binding that rereads a property gets the new
// value. One signal serves every shown property.
void ControlsMappingRow::show(const ControlsMappingRowView& view) {
  if (view == _shown) return;
  _shown = view;
  emit shownChanged();
}

void ControlsMappingRow::press() {
  if (_kind == Kind::Key) _page.startListening(_bindingId);
}

void ControlsMappingRow::detect() {
  if (_kind == Kind::Axis) _page.startAxisDetect(_bindingId);
  if (_kind == Kind::Button) _page.startButtonDetect(_bindingId);
}

void ControlsMappingRow::clear() {
  if (_kind == Kind::Button) _page.clearButton(_bindingId);
}

void ControlsMappingRow::toggleInvert() {
  if (_kind == Kind::Axis) _page.toggleInvert(_invertId);
}

// Typing alone goes no further than the page's text; applyText() is the separate step that submits
// it.
void ControlsMappingRow::editText(const QString& text) {
  if (_kind == Kind::Axis) _page.setAxisText(_bindingId, text);
  if (_kind == Kind::Sensitivity) _page.setSensitivityText(text);
}

void ControlsMappingRow::applyText() {
  if (_kind == Kind::Axis) _page.applyAxisText(_bindingId);
  if (_kind == Kind::Sensitivity) _page.applySensitivityText();
}

void ControlsMappingRow::setOn(bool on) {
  if (_kind == Kind::Switch) _page.setSwitch(_bindingId, on);
}

ControlsMappingSection::ControlsMappingSection(QString caption, QString hint, QObject* parent)
    : QObject(parent), _caption(std::move(caption)), _hint(std::move(hint)) {}
