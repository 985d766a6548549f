#pragma once

// TWebToolForm: the frame the four web tools share (map place, route, rail
// connection, vehicle valuation). A sheet shown in a form stand with a
// toolbar on top ("tbTop") and a browser of its own in "pBrowser".
//
// The browser runs on a profile of its own that keeps nothing: off the
// record, no HTTP cache. Its page is the program's (TUrlSchemePage), with
// the main browser's rules: a special link leaves only after the dealer's
// own click and his yes to the link question, other schemes are refused; a
// link asking for a new window loads in the sheet; the boxes of the page's
// scripts are the program's own box over the sheet's view, answered
// "Abbrechen" when the sheet is hidden or closed. The page goes before its
// profile when the form is freed (a profile freed under a living page warns
// and can crash at exit); a page whose box's engine call is still on the
// stack then stays, with its profile, until that call has returned.
//
// The toolbar's buttons are reached by Tab and the sheet opens with the
// keyboard on its first enabled button, so that Tab and Escape work before
// the page takes the keyboard; Escape closes the sheet as its close button
// does, in the page too (the stand sees to it). A box of the page holds the
// sheet's keyboard while it is up (Tab goes round its controls), and its
// Return and Escape are its own; once answered, the keyboard goes back
// where it was.
//
// Back and next follow the browser's history (checked on every address
// change and at the end of every load), refresh is always there; the
// valuation sheet has only its close button. Close (acMainClose) hides and
// closes the form's stand entry FI and then closes and frees the form: the
// next show makes a new one.
//
// Whoever shows the form sets FI and calls DoInit after the stand has shown
// it. Main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWebEngineProfile;
class QWebEngineView;
class TStandEntry;
class TUrlSchemePage;

class TWebToolForm : public QWidget {
  Q_OBJECT

public:
  ~TWebToolForm() override;

  // Loads the form's page from its data.
  virtual void DoInit() = 0;

  // The stand entry the form is shown in; null while it is shown in none.
  QPointer<TStandEntry> FI;

  QSize sizeHint() const override { return FClientSize; }

  QWebEngineView* Browser() const { return FBrowser; }
  TUrlSchemePage* Page() const { return FPage; }
  QWebEngineProfile* Profile() const { return FProfile; }

  QToolBar* tbTop = nullptr;
  QToolButton* tbbPreview = nullptr;
  QToolButton* tbbPrevious = nullptr;  // null on the valuation sheet
  QToolButton* tbbNext = nullptr;      // null on the valuation sheet
  QToolButton* tbbRefresh = nullptr;   // null on the valuation sheet
  QToolButton* tbbClose = nullptr;
  QWidget* pBrowser = nullptr;
  QAction* acMainClose = nullptr;
  QAction* acMainBack = nullptr;     // null on the valuation sheet
  QAction* acMainNext = nullptr;     // null on the valuation sheet
  QAction* acMainRefresh = nullptr;  // null on the valuation sheet

  void acMainCloseExecute();
  void acMainBackExecute();
  void acMainNextExecute();
  void acMainRefreshExecute();

protected:
  // ACaption: the window title; AClientSize: the form's own size;
  // ANavigation: back, next and refresh in the toolbar.
  TWebToolForm(const QString& ACaption, const QSize& AClientSize, bool ANavigation, QWidget* AParent);

  // The form's layout: the toolbar, then pBrowser (stretched).
  QVBoxLayout* FormLayout() const { return FFormLayout; }
  // Loads an address that is already percent-encoded, exactly as written.
  void Navigate(const QString& AEncodedURL);
  // Runs AScript in the page (asynchronously; scripts run in call order).
  void RunScript(const QString& AScript);
  // Called once by acMainClose before the form goes: stop what is pending.
  virtual void Closing() {}
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void UpdateActions();
  // Runs AWork now, or, while a box of the page waits, answers the box and
  // runs AWork once the engine's call into the page has returned.
  void WhenPageFree(std::function<void()> AWork);

  QSize FClientSize;
  QVBoxLayout* FFormLayout = nullptr;
  QWebEngineProfile* FProfile = nullptr;
  QWebEngineView* FBrowser = nullptr;
  TUrlSchemePage* FPage = nullptr;
};

// Whether the program shows its dark appearance (light without a data module).
bool WebToolsDarkMode();
