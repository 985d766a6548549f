#pragma once

// The box a web page's script asks for (alert, confirm, prompt) or that
// asks whether to leave a page the dealer typed into, as the built-in
// browser shows it: in German, naming the page's host by the rules of the
// link question, and belonging to the browser the way a browser tab's box
// belongs to its tab. It stands over the browser only, as a child widget
// laid over the page: the rest of the window (lists, panes, menus, the
// toolbar, "Beenden") takes input while it is open.
//
// Return answers with the default button ("OK", "Verlassen"), Escape with
// "Abbrechen" (an alert's Escape closes it as "OK" does), while the box has
// the keyboard: the sheet around the view does not take them then (its
// Escape would close it). In a sheet the box holds the sheet's keyboard, as
// a browser holds its tab's for the tab's box: whenever the sheet's window
// is active, the keyboard is in the box (also once the dealer comes back
// from another window of the program, or clicks into the page), and Tab
// and Shift+Tab go round the box's controls. The browser's box leaves the
// keyboard to the rest of the window, which stays the dealer's. From a page's
// second box on, a tick box lets the dealer stop that page's boxes for as
// long as it stays.
//
// The box never runs an event loop of its own; TUrlSchemePage, which owns
// the engine's call that asked for it, waits for the answer.
//
// A page may hand a box texts of any length. As browsers do, the box takes
// only what a box can show (BoundText): the message up to 32 rows of 132
// characters, a prompt's default up to 24 rows of 132, a row ending at a
// line break or after 132 characters. Megabytes in a label or a line would
// hold the window for seconds while they are laid out, shown and edited.
// The message is shown as plain text (TScriptBoxText, which lays it out
// once and the part not yet shown bit by bit), with "…" where it was cut,
// in a scrolled field below which the buttons always stay; the prompt's
// line holds the kept part of the default (no "…" added to the page's
// value), and what the dealer sees and leaves in the line goes back. A
// line lays out and draws its whole text at every change and paint, so the
// default keeps at most DefaultPairs characters beyond the Basic
// Multilingual Plane (emoji, which a colour font draws as pictures at
// about fifteen times the cost of a letter, each time).
//
// Main thread only.

#include "web/KTV.GUI.ScriptBoxText.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

enum TScriptBoxKind {
  sbAlert,    // one "OK"
  sbConfirm,  // "OK" and "Abbrechen"
  sbPrompt,   // a line to fill in, "OK" and "Abbrechen"
  sbLeave,    // "Verlassen" and "Abbrechen": the dealer's Back or Reload leaves a page he typed into
};

struct TScriptBoxAnswer {
  bool Ok = false;
  QString Text;       // a prompt's line
  bool Stop = false;  // no more boxes of this page
  bool Shown = false; // the dealer saw the box (else it was answered for him)
};

class TScriptBox final : public QFrame {
public:
  // How much of a page's texts a box takes: rows of RowColumns characters
  // (a row ends at a line break or there), MessageRows of the message,
  // DefaultRows of a prompt's default.
  static constexpr int RowColumns = 132;
  static constexpr int MessageRows = 32;
  static constexpr int DefaultRows = 24;
  // How many characters beyond the Basic Multilingual Plane (a pair of
  // surrogates each) a prompt's default keeps: as many as a row has
  // characters, a line of emoji some five times as wide as the box.
  static constexpr int DefaultPairs = RowColumns;

  // The first ARows rows of AText, a row ending at a line break or after
  // AColumns characters (a surrogate pair is never split). ABreakRows: a
  // row that ends for its length ends with a line break added (at its last
  // blank, where it has one), and "…" marks a cut; otherwise the kept
  // characters come as they stand. ACut tells whether anything was left
  // out. AMostPairs (when not negative): the text ends before the pair of
  // surrogates that would exceed that many. Reads no more of AText than
  // it keeps.
  static QString BoundText(const QString& AText, int ARows, int AColumns, bool ABreakRows, bool* ACut = nullptr,
                           int AMostPairs = -1);

  // A box over AView (the page's view) for the page at AHost (as shown to
  // the dealer). AOfferStop: the tick box that stops the page's boxes.
  // AKeyboardScope: the sheet around the view, whose keyboard the box holds
  // while it is up; null: the box takes the keyboard only when the dealer
  // is in the view (or nowhere in the program) as it comes. AAnswered runs
  // once, with the answer, when the box is answered or cancelled (Cancel);
  // the box then hides, gives the keyboard back to where it was in its
  // window before the box came, and deletes itself later.
  TScriptBox(QWidget* AView, TScriptBoxKind AKind, const QString& AHost, const QString& AMessage,
             const QString& ADefault, bool AOfferStop, std::function<void(const TScriptBoxAnswer&)> AAnswered,
             QWidget* AKeyboardScope = nullptr);
  ~TScriptBox() override;

  // Answers "Abbrechen" (the page is replaced, retired or hidden).
  void Cancel();

  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }
  QLineEdit* Line() const { return FLine; }
  QCheckBox* StopBox() const { return FStop; }
  TScriptBoxText* MessageLabel() const { return FMessage; }
  QLabel* HostLabel() const { return FHost; }
  // The scrolled field that holds the message.
  QScrollArea* MessageArea() const { return FMessageArea; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool focusNextPrevChild(bool ANext) override;

private:
  // The keyboard that came to the sheet (AKeyboardScope) beside the box
  // (ANow, from AOld) goes to the box while it waits.
  void HoldKeyboard(QWidget* AOld, QWidget* ANow);
  void Answer(bool AOk);
  // Centred over the browser near its top, as wide as it allows.
  void Place();

  TScriptBoxKind FKind;
  QLabel* FHost = nullptr;
  TScriptBoxText* FMessage = nullptr;
  QScrollArea* FMessageArea = nullptr;
  QLineEdit* FLine = nullptr;
  QCheckBox* FStop = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
  std::function<void(const TScriptBoxAnswer&)> FAnswered;
  // Where the keyboard was in the box's window when the box came.
  QPointer<QWidget> FFocusBefore;
  // The sheet whose keyboard the box holds; null over the browser.
  QPointer<QWidget> FHeldScope;
  // The box's watch on the application's focus changes, while it holds a
  // sheet's keyboard (HoldKeyboard); ended as the box is destroyed.
  QMetaObject::Connection FFocusWatch;
};
