#pragma once

// The parts the panes of the main window build alike. Every pane: the
// caption panel with the pane's name, the toolbar frame and the toolbar's
// text buttons that run an action. The panes with vehicle lists (vehicles,
// parking place, parallel search) besides: their actions from one table,
// the toolbar's button groups with the browser buttons and the extras
// button, the context menu and the distance menu, the browser steps and
// their enabling, the extras popup, the row buttons that act a moment after
// the press on the row that was pressed, and the start of a row click.
//
// Main thread only.

#include "app/KTV.App.BrowserClick.h"
#include "gui/KTV.App.ItemClickWork.h"
#include "components/ktvdatalist_fmx.h"

#include <QAction>
#include <QObject>

#include <functional>
#include <vector>

class IBrowserView;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class TDataEntry;
class TMain;
class QMenu;
class QWidget;
class TKTVDataEntry;

// A panel named APanelName in APane with the caption ACaption (a label named
// ALabelName, larger and bold) at its left.
QFrame* PaneCaptionPanel(QWidget* APane, const char* APanelName, const char* ALabelName, const QString& ACaption);
// A toolbar frame named AName in APane; its row of buttons in ARow.
QFrame* PaneToolbar(QWidget* APane, const char* AName, QHBoxLayout*& ARow);
// A text-only button named AName (none for null) with its own text AText
// (the panes' design texts end in two blanks, which the action's text has
// not) that triggers AAction and is enabled while AAction is.
QToolButton* ActionTextButton(QWidget* AParent, const char* AName, const QString& AText, QAction* AAction);

// The window's action of that object name (its direct child; null for an
// unknown one).
QAction* PaneAction(const QWidget& AMain, const char* AName);

// What every pane with vehicle lists holds: the window (whose child it
// is), the work of its row clicks, and its actions, found by name.
class TVehicleListPane : public QObject {
public:
  // The pane's action of that object name (null for an unknown one).
  QAction* Action(const char* AName) const;
  TItemClickWork& ClickWork() { return FClickWork; }

protected:
  TVehicleListPane(TMain& AMain, const char* AObjectName);

  TMain& FMain;
  TItemClickWork FClickWork;
};

// One action of a pane: its object name, its German text and its handler.
template <class TPane>
struct TPaneAction {
  const char* Name;
  const char* Text;
  void (TPane::*Handler)();
};

// Gives the window's action AName the text AText, making it (a child of
// AMain) when the window has none yet: the entries of the extras popups
// exist with the window already.
QAction* MakePaneAction(QWidget& AMain, const char* AName, const char* AText);

// Every action of AActions with its text, its trigger running its handler
// on APane.
template <class TPane, std::size_t N>
void BuildPaneActions(QWidget& AMain, TPane* APane, const TPaneAction<TPane> (&AActions)[N]) {
  for (const TPaneAction<TPane>& P : AActions)
    QObject::connect(MakePaneAction(AMain, P.Name, P.Text), &QAction::triggered, APane,
                     [APane, Handler = P.Handler] { (APane->*Handler)(); });
}

// A pane's toolbar as the window made it (its bar, search box and extras
// button) with the button groups the pane adds.
struct TPaneToolbar {
  struct TGroup {
    const char* Name;
    std::vector<const char*> Actions;
  };
  const char* Bar;
  const char* Search;
  // Inserted after the view switch, before the count, in this order.
  std::vector<TGroup> Groups;
  // Back, forward and reload of the browser column: icons only, last.
  TGroup Browser;
  const char* ExtrasButton;
  const char* ExtrasAction;
};

// The groups of AToolbar in the window's toolbar; the search box gets its
// prompt and no tab stop; the extras button runs its action (which parks
// the browser before its popup opens). Returns the search box (null when
// the window has no such toolbar).
QLineEdit* BuildPaneToolbar(QWidget& AMain, const TPaneToolbar& AToolbar);

// The actions of a pane's context menu and distance menu.
struct TPaneMenuActions {
  const char* Open;
  const char* Position;
  const char* Route;
  const char* Rail;
  const char* Call;
  const char* Confirmation;
  const char* Valuation;
  const char* Print;
};

// The distance menu ADistance (position, route, rail) and the context menu
// AContextMenu: open, separator, "Extras" (position, route, rail), separator,
// "Ansicht" (AFlipView, card and table view), separator, call, confirmation,
// valuation, separator, print. The caller adds its own last entries.
struct TPaneMenus {
  QMenu* Context = nullptr;
  QMenu* Distance = nullptr;
};
// AFlipView runs in the context of AOwner.
TPaneMenus BuildPaneMenus(QWidget& AMain, const char* AContextMenu, const char* ADistance,
                          const TPaneMenuActions& AActions, QObject* AOwner, std::function<void()> AFlipView);

// AMenu opens where the list is right-clicked (in the context of AOwner).
void BindPaneMenu(TKTVDataList* AList, QMenu* AMenu, QObject* AOwner);

// The browser column's steps: back and forward when the browser can, reload.
enum class TBrowserStep { Back, Forward, Reload };
void RunBrowserStep(IBrowserView* ABrowser, TBrowserStep AStep);
// Back and forward enabled as the browser can go.
void EnableBrowserSteps(QAction* ABack, QAction* AForward, const IBrowserView* ABrowser);

// Parks the main browser (not pausing it) and opens the popup APopup at
// the button AButton, where it fits on the screen (ShowPopupAt).
void OpenExtrasPopup(QWidget& AMain, const char* APopup, const char* AButton);
// Closes the popup APopup (one of its entries was chosen).
void CloseExtrasPopup(QWidget& AMain, const char* APopup);

// A row's marketplace or provider button: opens the ad of the sender's row
// model (ShowCarDetails); nothing for another sender.
void OpenSenderAd(const TRowSender& ASender);

// Selects the row of ASender in ACurrent, where it is now; false (nothing
// selected) for a row of another list, no row or a row that has gone.
bool SelectSenderRow(TKTVDataList* ACurrent, const TRowSender& ASender);

// A row button: the pressed row is named now by its list, its row model and
// its ad's listing id; ADelayMs later, when that very row is still in that
// list, AWork runs with the list and the row's index then. Rows may come in
// above the pressed one or leave, or another list be shown, meanwhile; a
// row deleted meanwhile is not acted on, and neither is any other row in
// its place. Nothing for a sender without a row (or whose row has gone).
void AfterRowButtonDelay(QObject* AContext, const TRowSender& ASender, int ADelayMs,
                         std::function<void(TKTVDataList& AList, int AIndex)> AWork);

// A click on a row of a pane with a browser column (the pane's row of
// BrowserClickRule, its tab active or not, its last address): a new click
// of AWork and the number re-read of the row's ad, with the browser's
// decision for it. The browser work is the caller's, through
// TItemClickWork::ServeBrowserClick, after whatever the pane records for a
// marketplace page (its last address). Ad is null (and nothing started)
// for a sender without an ad or without the data module.
struct TRowClick {
  TDataEntry* Ad = nullptr;
  TBrowserClickDecision Decision;
};
TRowClick StartRowClick(TItemClickWork& AWork, TMain& AMain, const TRowSender& ASender, TBrowserClickPane APane,
                        bool ATabActive, const QString& ALastUrl);
