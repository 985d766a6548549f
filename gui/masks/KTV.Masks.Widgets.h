#pragma once

// The widgets of the search-mask forms, each bound to one field of a mask
// engine: they show the engine's state and hand the user's input to it, and
// decide nothing themselves.

#include "masks/KTV.Masks.Engine.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QFrame;
class QKeyEvent;
class QListWidget;
class QProgressBar;
class QToolButton;
class TStandEntry;

// The text a list entry gets when a loaded search kept a value the
// vocabulary no longer offers.
QString MaskExtraEntryToolTip();

// A mask form's busy indicator (hidden), shown while it fills its lists.
QProgressBar* NewMaskBusyIndicator(const QString& AName, QWidget* AParent);
// The lists are filled: AContent shows and fades in from 0.2 to 1.0 over
// TMaskTimings::FadeMs (at once with 0) under a cover of its background's
// colour (FadeIn), which goes at the end. AIndicator hides
// TMaskTimings::HoldMs later. The animation and the timer belong to AForm.
void FadeInMaskContent(QWidget* AForm, QWidget* AContent, QProgressBar* AIndicator);
// Closes every open popup of AForm's check lists, each settling its choice
// as a click outside would. A form calls it before it reads its lists: a
// list left open (a save started while it shows) may hold no entry at all,
// which its closing replaces by the list's fallback.
void CloseMaskPopups(QWidget& AForm);
// Whether a key pressed on AWatched goes to an open list of a form: a
// drop-down's list, a check list's popup or a completion list. Such a list
// is a popup, and while one is open every key goes to it; Return and Enter
// there choose the entry and close the list, nothing else. A form whose own
// filter saves or searches on Return leaves the key alone then.
bool KeyForOpenList(const QObject* AWatched);
// Closes a mask form's sheet: with an entry and a way to close it, AClose
// gets the entry (AEntry is cleared first); otherwise the form hides and
// deletes itself.
void CloseMaskSheet(QWidget& AForm, TStandEntry*& AEntry, const std::function<void(TStandEntry*)>& AClose);

// Where a popup check list's state lives: the list shown, the user's check
// marks, the settling of the choice when the popup closes, and the field's
// text. A mask form binds it to its engine; a form without an engine (the
// parallel search) to its own lists.
struct TMultiChoiceBinding {
  std::function<const TMaskChoiceList&()> List;
  std::function<void(int AIndex, bool AOn)> SetChecked;
  std::function<void()> Close;
  std::function<QString()> Text;
};

// A popup check list: a read-only field showing the choice, and a popup
// with the entries in two columns. A click on the field opens or closes the
// popup; closing it lets the engine settle the choice (ClosePopup).
//
// The keyboard works it like a combo box. On the closed field Space,
// Alt+Down and F4 open the popup, with the focus in its list on the first
// checked entry; Return and Enter do nothing there (the form must not save
// a choice the dealer has not looked at). In the open list Up and Down move
// to the previous and next entry (across the columns), Space toggles the
// current entry, and Return, Enter, Escape, F4, Alt+Up and Alt+Down close the
// popup, the focus back on the field; Tab and Backtab close it and move on
// from the field. Toggled entries count at once, Escape included, as clicks
// do: the list has no state of its own to throw away.
class TMultiChoiceField final : public QLineEdit {
  Q_OBJECT
public:
  TMultiChoiceField(TMaskEngine& AEngine, TMaskFieldId AId, QWidget* AParent);
  // A field of no engine; FieldId() is then meaningless.
  TMultiChoiceField(TMultiChoiceBinding ABinding, QWidget* AParent);

  QFrame* Popup() const { return FPopup; }
  QListWidget* List() const { return FList; }
  TMaskFieldId FieldId() const { return FId; }

  void TogglePopup();
  // Field text and check marks from the engine.
  void Mirror();

  // Whether a key pressed on AWatched is one that a check list takes
  // itself: Space, Alt+Down, F4, Return and Enter on a field, every key in
  // an open popup. A form whose filter saves on Return leaves these alone.
  static bool TakesKey(const QObject* AWatched, const QKeyEvent& AKey);

signals:
  // The popup closed and the engine settled the choice.
  void PopupClosed();

protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void MirrorList();
  void OpenPopup();
  // A key pressed in the open popup; true when it was used.
  bool PopupKey(const QKeyEvent& AKey);
  // Hides the popup and gives the field the focus again.
  void ClosePopupToField();

  TMultiChoiceBinding FBinding;
  TMaskFieldId FId = mfModel;
  QFrame* FPopup = nullptr;
  QListWidget* FList = nullptr;
};

// Where a month field's value lives (see TMultiChoiceBinding).
struct TMonthBinding {
  std::function<TMaskMonth()> Get;
  std::function<void(const TMaskMonth& AValue)> Set;
};

// A month bound: a check box and a month field ("MM/yyyy").
class TMonthEdit final : public QWidget {
  Q_OBJECT
public:
  TMonthEdit(TMaskEngine& AEngine, TMaskFieldId AId, const QString& ACaption, QWidget* AParent);
  TMonthEdit(TMonthBinding ABinding, const QString& ACaption, QWidget* AParent);
  QCheckBox* Check() const { return FCheck; }
  QDateEdit* Edit() const { return FEdit; }
  void Mirror();

private:
  void Store();

  TMonthBinding FBinding;
  QCheckBox* FCheck = nullptr;
  QDateEdit* FEdit = nullptr;
};

// The highlight colour: the engine's sixteen swatches, and one more for a
// loaded colour outside them.
//
// The row is one tab stop, as a group of radio buttons is: Tab enters it on
// the chosen swatch (the first without a choice), Left/Up and Right/Down
// move to the previous and next swatch and choose it, Home and End to the
// first and last, Space chooses the swatch the keys are on. While the row
// has the focus a ring in a colour that stands out from the panel is drawn
// round that swatch.
class TColorSwatchPicker final : public QWidget {
  Q_OBJECT
public:
  TColorSwatchPicker(TMaskEngine& AEngine, QWidget* AParent);
  // The swatches in order (the extra one last, hidden unless used).
  QList<QToolButton*> Swatches() const { return FSwatches; }
  // The swatch the keys are on.
  int CurrentSwatch() const { return FCurrent; }
  void Mirror();

protected:
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void Choose(int AIndex);
  // The visible swatches' indexes.
  QList<int> Shown() const;

  TMaskEngine& FEngine;
  QList<QToolButton*> FSwatches;
  int FCurrent = 0;
};
