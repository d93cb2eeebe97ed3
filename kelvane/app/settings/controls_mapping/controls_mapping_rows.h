#pragma once
// The controls mapping page's rows and sections, as QML binds them.
//
// ControlsMappingRow: one row of the page, with every text and flag it shows already
// decided (the letter or "Press key…", the field's text, the button box, whether it
// detects, whether its clear cross or its switch is on). Its kind, binding ids, label and
// field rule never change; the shown values change through show(), which notifies only
// when one of them differs. The pilot's taps and texts on the row go to its page state
// by the row's binding id. Made and owned by ControlsMappingState; event loop only.
//
// ControlsMappingSection: a caption, a hint and its rows, in the page's order.

#include <vector>

#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ControlsMappingState;

// A QML list that reads `items` (kept by `owner`) and cannot change it.
template <typename T>
QQmlListProperty<T> readOnlyList(QObject* owner, std::vector<T*>& items) {
  using List = QQmlListProperty<T>;
  return {owner, &items,
          [](List* list) -> qsizetype { return qsizetype(static_cast<std::vector<T*>*>(list->data)->size()); },
          [](List* list, qsizetype i) { return (*static_cast<std::vector<T*>*>(list->data))[size_t(i)]; }};
}

// What a row shows; the fields a kind does not show stay at their defaults.
struct ControlsMappingRowView {
  QString keyText;          // key: the letter in upper case, "Press key…" while it waits
  bool waiting = false;     // key: the capture waits for this row
  QString fieldText;        // axis, sensitivity: the number field's text
  QString errorText;        // axis: the field's refusal of the text last applied, or empty
  bool detecting = false;   // axis, button: the detection waits for this row
  bool inverted = false;    // axis: its invert switch
  QString buttonText;       // button: "btn N" or "—"
  bool clearable = false;   // button: a button is bound (the clear cross shows)
  bool checked = false;     // switch: on
  bool operator==(const ControlsMappingRowView&) const = default;
};

class ControlsMappingRow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the controls mapping page's state.")
  Q_PROPERTY(Kind kind READ kind CONSTANT)
  Q_PROPERTY(QString bindingId READ bindingId CONSTANT)
  Q_PROPERTY(QString invertId READ invertId CONSTANT)
  Q_PROPERTY(QString label READ label CONSTANT)
  Q_PROPERTY(bool digitsOnly READ digitsOnly CONSTANT)
  Q_PROPERTY(QString keyText READ keyText NOTIFY shownChanged)
  Q_PROPERTY(bool waiting READ waiting NOTIFY shownChanged)
  Q_PROPERTY(QString fieldText READ fieldText NOTIFY shownChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY shownChanged)
  Q_PROPERTY(bool detecting READ detecting NOTIFY shownChanged)
  Q_PROPERTY(bool inverted READ inverted NOTIFY shownChanged)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY shownChanged)
  Q_PROPERTY(bool clearable READ clearable NOTIFY shownChanged)
  Q_PROPERTY(bool checked READ checked NOTIFY shownChanged)

 public:
  enum class Kind { Key, Axis, Button, Sensitivity, Switch };
  Q_ENUM(Kind)

  // bindingId: the binding's id, "sensitivity", or the switch's id ("onscreenKeyboard",
  // "virtualGamepad"); invertId empty but for axes. digitsOnly: the field takes digits
  // only (the flight axes); the camera axes and the sensitivity take a sign or a point.
  ControlsMappingRow(ControlsMappingState& page, Kind kind, QString bindingId, QString invertId, QString label,
                     bool digitsOnly, QObject* parent);

  Kind kind() const { return _kind; }
  QString bindingId() const { return _bindingId; }
  QString invertId() const { return _invertId; }
  QString label() const { return _label; }
  bool digitsOnly() const { return _digitsOnly; }
  const ControlsMappingRowView& shown() const { return _shown; }
  QString keyText() const { return _shown.keyText; }
  bool waiting() const { return _shown.waiting; }
  QString fieldText() const { return _shown.fieldText; }
  QString errorText() const { return _shown.errorText; }
  bool detecting() const { return _shown.detecting; }
  bool inverted() const { return _shown.inverted; }
  QString buttonText() const { return _shown.buttonText; }
  bool clearable() const { return _shown.clearable; }
  bool checked() const { return _shown.checked; }

  // Replaces what the row shows; shownChanged only when it differs.
  void show(const ControlsMappingRowView& view);

  // The pilot's input on the row. press: a key row's box (starts the capture); detect:
  // the gamepad button of an axis or button row; clear: a button row's cross;
  // toggleInvert: an axis row's invert switch or text; editText: every edit of the
  // field (the field then shows fieldText); applyText: the field's editing finished;
  // setOn: a switch row's switch.
  Q_INVOKABLE void press();
  Q_INVOKABLE void detect();
  Q_INVOKABLE void clear();
  Q_INVOKABLE void toggleInvert();
  Q_INVOKABLE void editText(const QString& text);
  Q_INVOKABLE void applyText();
  Q_INVOKABLE void setOn(bool on);

 signals:
  void shownChanged();

 private:
  ControlsMappingState& _page;
  Kind _kind;
  QString _bindingId;
  QString _invertId;
  QString _label;
  bool _digitsOnly;
  ControlsMappingRowView _shown;
};

class ControlsMappingSection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the controls mapping page's state.")
  Q_PROPERTY(QString caption READ caption CONSTANT)
  Q_PROPERTY(QString hint READ hint CONSTANT)
  Q_PROPERTY(QQmlListProperty<ControlsMappingRow> rows READ rowList CONSTANT)

 public:
  ControlsMappingSection(QString caption, QString hint, QObject* parent);

  QString caption() const { return _caption; }
  QString hint() const { return _hint; }
  const std::vector<ControlsMappingRow*>& rows() const { return _rows; }
  QQmlListProperty<ControlsMappingRow> rowList() { return readOnlyList(this, _rows); }
  void add(ControlsMappingRow* row) { _rows.push_back(row); }

 private:
  QString _caption;
  QString _hint;
  std::vector<ControlsMappingRow*> _rows;  // children of this section
};
