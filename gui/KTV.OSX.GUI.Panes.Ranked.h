#pragma once

// The table of a ranked pane (price ranking, top offers): a QTableView on a
// TRankedVehiclesModel with the panes' layout (row height 17, alternating
// row colours, no sorting, columns neither movable nor editable, the
// columns' initial widths, their maximum widths held while the header is
// dragged) and the panes' selection rule for new rows.
//
// Main thread only.

#include "app/KTV.App.BrowserClick.h"
#include "gui/KTV.App.ItemClickWork.h"
#include "app/KTV.App.ListInstances.h"
#include "app/KTV.App.RankedVehiclesModel.h"
#include "app/KTV.App.Shell.h"

#include <QObject>
#include <QTableView>

#include <functional>
#include <memory>

class TRankedTableView final : public QTableView {
  Q_OBJECT
public:
  static constexpr int RowHeight = 17;

  // With a model of its own.
  explicit TRankedTableView(const TRankedTableDesc& ADesc, QWidget* AParent = nullptr);
  // Showing AModel (the data module's), which outlives the view.
  explicit TRankedTableView(TRankedVehiclesModel& AModel, QWidget* AParent = nullptr);

  TRankedVehiclesModel& Model() { return *FModel; }
  // The selected row; -1 without one.
  int SelectedRow() const;
  void SelectRow(int ARow);

  // Called when the dealer's selection changes (not while a new row puts
  // the selection back).
  void SetOnSelectionDidChange(std::function<void()> AHandler) { FOnSelectionDidChange = std::move(AHandler); }

  // Inserts AAd as the first row (as the model's InsertAtTop, from whoever,
  // does). A selected row 1 or below stays on its vehicle; a selected first
  // row loses its selection, so a new top row never takes over the card by
  // itself. Putting the selection back does not run the selection handler:
  // it would rebuild the card at every poll.
  void InsertAtTop(std::unique_ptr<TKFZDataEntry> AAd);

protected:
  // The selected row goes: nothing is selected afterwards. A single
  // selection view would select the next row by itself, and the card, the
  // browser and the toolbar would turn to a vehicle the dealer never chose
  // (also when a poll's auto delete takes the selected row).
  void rowsAboutToBeRemoved(const QModelIndex& AParent, int AStart, int AEnd) override;

private:
  void Setup();
  void SectionResized(int ASection, int AOldSize, int ANewSize);

  TRankedVehiclesModel* FModel;
  std::function<void()> FOnSelectionDidChange;
  bool FRestoring = false;
  int FKeepRow = -1;
  bool FClamping = false;
};

class QAction;
class QLabel;
class QToolButton;
class IWindowContext;
class TSessionState;
class TKTVDataList;
class TMain;

// What differs between the ranked panes: where they sit in the window, their
// table and card list, their last address and their actions.
struct TRankedPaneDesc {
  // The pane's actions by role; the toolbar shows them in this order
  // (call, park, delete, open; then park all, delete all).
  enum TRole { raCall, raPark, raDelete, raOpen, raParkAll, raDeleteAll, RoleCount };
  struct TAction {
    const char* Name = nullptr;    // null: the pane has none
    const char* Text = nullptr;    // the action's text
    const char* Button = nullptr;  // its toolbar button's text
  };

  TMainTab Tab = tPriceRanking;
  int MenuTag = 6;
  const char* Expander = nullptr;        // the menu entry
  const char* TablePlace = nullptr;      // the window's place of the table
  const char* Header = nullptr;          // the row over the data area
  const char* BrowserButtons = nullptr;  // shown with the browser column
  const char* CaptionName = nullptr;
  const char* Caption = nullptr;
  const char* FooterName = nullptr;
  const char* Footer = nullptr;
  bool FooterRich = false;
  TListGroup CardGroup = lgRankedCars;   // the one-card list (its first list)
  TBrowserClickPane ClickPane = TBrowserClickPane::PriceRanking;
  TRankedVehiclesModel& (IWindowContext::*Model)() const = nullptr;
  const QString& (TSessionState::*LastUrl)() const = nullptr;
  void (TSessionState::*SetLastUrl)(const QString&) = nullptr;
  TAction Actions[RoleCount];
  // The browser buttons' actions (back, forward, reload); the pane that
  // owns them makes and handles them, the other only shows them.
  bool OwnsBrowserActions = true;
};

// The work of a ranked tab on the window's widgets: the table in its place
// over the data area, the one-card list below it (the vehicles pane's row
// handlers bound), the toolbar, caption and footer, the browser column, the
// selection handler, the actions with their enabling and the menu entry.
//
// The card shows a copy of the selected row's ad; the table keeps its ad.
// Owned by TMain. Main thread only.
class TRankedPaneBase : public QObject {
  Q_OBJECT

public:
  static constexpr const char* BrowserBack = "acPRBrowserBack";
  static constexpr const char* BrowserForward = "acPRBrowserForward";
  static constexpr const char* BrowserRefresh = "acPRBrowserRefresh";
  // The built-in warning of park all over the limit.
  static QString ParkingTooManyText();

  TRankedPaneBase(TMain& AMain, const TRankedPaneDesc& ADesc);
  ~TRankedPaneBase() override;

  const TRankedPaneDesc& Desc() const { return FDesc; }
  TRankedTableView& View() const { return *FView; }
  TRankedVehiclesModel& Model() const { return *FModel; }
  TKTVDataList* CardList() const;
  // The action of ARole; null when the pane has none.
  QAction* Action(TRankedPaneDesc::TRole ARole) const;
  // A window action by name (the browser buttons' among them).
  QAction* Action(const char* AName) const;
  TItemClickWork& ClickWork() { return FClickWork; }

  // The table's selection changed (not while a new row puts it back).
  void SelectionDidChange();
  // The menu entry was clicked; expanded or collapsed.
  void MenuClick();
  void MenuExpandedChanged();

  void OpenHPExecute();
  void MakeCallExecute();
  void ParkExecute();
  void DeleteExecute();
  void ParkAllExecute();
  void DeleteAllExecute();

  // The enabling rules, after every selection, row and history change.
  void updateActions();

protected:
  TMain& FMain;
  // Adds a control of the pane's own to the toolbar, after the buttons.
  void AddToolbarWidget(QWidget* AWidget);

  // The header row the toolbar is in.
  QWidget* FToolbar = nullptr;

private:
  void BuildActions();
  void BuildToolbar();
  void BuildFooter();
  // The selected row's ad; null without one.
  TKFZDataEntry* SelectedAd() const;

  TRankedPaneDesc FDesc;
  TRankedVehiclesModel* FModel = nullptr;
  TRankedTableView* FView = nullptr;
  TItemClickWork FClickWork;
};
