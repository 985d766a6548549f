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
// "Abbrechen" (an alert's Escape closes it as "OK" does). From a page's
// second box on, a tick box lets the dealer stop that page's boxes for as
// long as it stays.
//
// The box never runs an event loop of its own; TUrlSchemePage, which owns
// the engine's call that asked for it, waits for the answer. The page's
// text is shown as plain text, cut where it is longer than any box shows;
// a prompt's line holds its default whole and gives back all of it.
//
// Main thread only.

#include <QFrame>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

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
  // How much of the page's message the box shows (not the prompt's line).
  static constexpr qsizetype TextMax = 2000;

  // A box over AView (the browser) for the page at AHost (as shown to the
  // dealer). AOfferStop: the tick box that stops the page's boxes.
  // AAnswered runs once, with the answer, when the box is answered or
  // cancelled (Cancel); the box then hides and deletes itself later.
  TScriptBox(QWidget* AView, TScriptBoxKind AKind, const QString& AHost, const QString& AMessage,
             const QString& ADefault, bool AOfferStop, std::function<void(const TScriptBoxAnswer&)> AAnswered);
  ~TScriptBox() override;

  // Answers "Abbrechen" (the page is replaced, retired or hidden).
  void Cancel();

  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }
  QLineEdit* Line() const { return FLine; }
  QCheckBox* StopBox() const { return FStop; }
  QLabel* MessageLabel() const { return FMessage; }
  QLabel* HostLabel() const { return FHost; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  void Answer(bool AOk);
  // Centred over the browser near its top, as wide as it allows.
  void Place();

  TScriptBoxKind FKind;
  QLabel* FHost = nullptr;
  QLabel* FMessage = nullptr;
  QLineEdit* FLine = nullptr;
  QCheckBox* FStop = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
  std::function<void(const TScriptBoxAnswer&)> FAnswered;
};
