#pragma once

// Key and focus bindings of the search masks' fields (widgets). The rules
// themselves live in TDMMasks; this unit binds them to Qt's events.

#include <QObject>
#include <QString>

class QComboBox;
class QEvent;
class QKeyEvent;
class QLineEdit;
class QWidget;

enum TMaskKeyMode {
  kfNumberOnly,     // ranges and postal code: Backspace and "0".."9"
  kfCheckKeys,      // search name: no ' < > ` ´
  kfFreeText,       // plain free text: as kfCheckKeys, and no "{" or "}"
  kfConditionTerm,  // a term of the advanced condition editor
};

// An event filter that swallows a key press whose text holds a printable
// character the mode refuses. It judges the event's text, not its key: keys
// without a text (arrows, Delete, Home, End), control characters (Return,
// Tab, Escape, Backspace) and shortcuts with Ctrl or Meta always pass, so
// the cursor keys and the default button keep working in a number field.
class TMaskKeyFilter : public QObject {
  Q_OBJECT
public:
  explicit TMaskKeyFilter(TMaskKeyMode AMode, QObject* AParent = nullptr);

  TMaskKeyMode Mode() const { return FMode; }

  // Whether the mode takes this key press.
  static bool Accepts(TMaskKeyMode AMode, const QKeyEvent& AEvent);
  // Whether the mode takes a typed character (control characters pass).
  static bool AcceptsChar(TMaskKeyMode AMode, QChar AChar);

  // Filters AWidget's key presses with a filter owned by AWidget; for an
  // editable combo box its line edit is filtered too. kfFreeText also
  // removes "{" and "}" from text that is pasted or dropped into a line edit
  // (or the combo box's line edit), keeping the cursor in place. Returns the
  // filter.
  static TMaskKeyFilter* Install(QWidget* AWidget, TMaskKeyMode AMode);

  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TMaskKeyMode FMode;
};

// The selected entry's text; empty with no selection or an empty list (the
// edit text of an editable combo box may differ from it).
QString ComboText(const QComboBox* AComboBox);

// An editable combo box selects its whole edit text when it gets the focus
// and when it is clicked, so that typing replaces the value.
void SelectOnEnter(QComboBox* AComboBox);

// A power combo box: when the user has finished editing (focus leaves the
// line edit, or Return), the text becomes kW + " kW (" + PS + " PS)", or
// entry 0 ("beliebig") is selected when it holds no usable kW number
// (TDMMasks::NormalisePower).
void PowerOnExit(QComboBox* AComboBox);
// The same normalisation once, now.
void NormalisePowerCombo(QComboBox* AComboBox);
