/*
 * Builds the shared widgets of the panes and runs their shared row and browser actions. Actions
 * are direct children of the window and are looked up by object name, so a pane's actions must be
 * made before its toolbar and menus, which only fetch them. A row click goes through
 * StartRowClick, which outdates earlier page renders, starts the number re-read and returns a
 * browser decision for the caller to carry out. Delayed row buttons find their row again when the
 * timer fires, and an extras popup parks the browser page until it is hidden.
 */
#include "gui/KTV.App.PaneParts.h"

#include "app/KTV.App.Browser.h"
#include "core/KTV.App.Clock.h"
#include "gui/KTV.App.RowActions.h"
#include "gui/KTV.GUI.ToolbarRows.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/KTV.GUI.Popups.h"
#include "gui/uMain.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

QFrame* PaneCaptionPanel(QWidget* APane, const char* APanelName, const char* ALabelName, const QString& ACaption) {
  auto* Panel = new QFrame(APane);
  Panel->setObjectName(QLatin1String(APanelName));
  Panel->setFrameShape(QFrame::NoFrame);
  auto* Row = new QHBoxLayout(Panel);
  Row->setContentsMargins(12, 8, 12, 4);
  auto* Caption = new QLabel(ACaption, Panel);
  Caption->setObjectName(QLatin1String(ALabelName));
  QFont F = Caption->font();
  // The caption scales with the widget's font: 10 points become 13.
  F.setPointSizeF(F.pointSizeF() * 1.3);
  F.setBold(true);
  Caption->setFont(F);
  Row->addWidget(Caption);
  Row->addStretch(1);
  return Panel;
}

QFrame* PaneToolbar(QWidget* APane, const char* AName, QHBoxLayout*& ARow) {
  auto* Bar = new QFrame(APane);
  Bar->setObjectName(QLatin1String(AName));
  ARow = new QHBoxLayout(Bar);
  ARow->setContentsMargins(8, 4, 8, 6);
  ARow->setSpacing(4);
  return Bar;
}

QToolButton* ActionTextButton(QWidget* AParent, const char* AName, const QString& AText, QAction* AAction) {
  auto* Button = new QToolButton(AParent);
  if (AName) Button->setObjectName(QLatin1String(AName));
  Button->setText(AText);
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The changed signal reports only later changes, so the state at creation is copied here once.
  Button->setEnabled(AAction->isEnabled());
  QObject::connect(Button, &QToolButton::clicked, AAction, &QAction::trigger);
  // Button is the context object, so the connection ends with the button; AAction is the sender,
  // so the lambda cannot run after the action has gone.
  QObject::connect(AAction, &QAction::changed, Button, [Button, AAction] { Button->setEnabled(AAction->isEnabled()); });
  return Button;
}

QAction* PaneAction(const QWidget& AMain, const char* AName) {
  // Only direct children count: an action of the same name deeper in the widget tree is not found.
  return AMain.findChild<QAction*>(QLatin1String(AName), Qt::FindDirectChildrenOnly);
}

// The pane is a child of the window, which FMain therefore may refer to for the pane's whole life.
// FClickWork is both a member and a QObject child of the pane; as a member it is destroyed before
// the QObject base and takes itself off the child list, so it is not deleted twice.
TVehicleListPane::TVehicleListPane(TMain& AMain, const char* AObjectName)
    : QObject(&AMain), FMain(AMain), FClickWork(this) {
  setObjectName(QLatin1String(AObjectName));
}

QAction* TVehicleListPane::Action(const char* AName) const {
  return PaneAction(FMain, AName);
}

QAction* MakePaneAction(QWidget& AMain, const char* AName, const char* AText) {
  // An existing action is reused, so buttons and menus that already hold it stay connected; only
  // its text is replaced.
  QAction* A = PaneAction(AMain, AName);
  if (!A) {
    A = new QAction(&AMain);
    A->setObjectName(QLatin1String(AName));
  }
  A->setText(QString::fromUtf8(AText));
  return A;
}

namespace {

QWidget* AddButtonGroup(QWidget& AMain, QWidget* ABar, TToolbarRows* ARow, int AAt, const TPaneToolbar::TGroup& AGroup) {
  auto* Box = new QWidget(ABar);
  Box->setObjectName(QLatin1String(AGroup.Name));
  auto* Line = new QHBoxLayout(Box);
  Line->setContentsMargins(6, 0, 6, 0);
  Line->setSpacing(2);
  for (const char* Name : AGroup.Actions) {
    auto* Button = new QToolButton(Box);
    // The default action gives the button its text, icon and enabled state and is triggered by a
    // press, so no further connection is needed.
    Button->setDefaultAction(PaneAction(AMain, Name));
    Button->setFocusPolicy(Qt::NoFocus);
    Line->addWidget(Button);
  }
  ARow->insertWidget(AAt, Box);
  return Box;
}

}  // namespace

QLineEdit* BuildPaneToolbar(QWidget& AMain, const TPaneToolbar& AToolbar) {
  auto* Bar = AMain.findChild<QWidget*>(QLatin1String(AToolbar.Bar));
  auto* Row = Bar ? dynamic_cast<TToolbarRows*>(Bar->layout()) : nullptr;
  if (!Row) return nullptr;
  auto* Search = Bar->findChild<QLineEdit*>(QLatin1String(AToolbar.Search));
  if (Search) {
    Search->setPlaceholderText(QStringLiteral("Marke, Model etc."));
    Search->setFocusPolicy(Qt::ClickFocus);
  }
  // The groups come after the view switch, before the count.
  int At = 3;
  // Each group moves the next one a place to the right: with two groups they land at 3 and 4, and
  // the browser group follows at 5.
  for (const TPaneToolbar::TGroup& G : AToolbar.Groups) AddButtonGroup(AMain, Bar, Row, At++, G);
  QWidget* Browser = AddButtonGroup(AMain, Bar, Row, At, AToolbar.Browser);
  // Back before forward, as every browser shows them.
  const QStyle::StandardPixmap Icons[] = {QStyle::SP_ArrowBack, QStyle::SP_ArrowForward, QStyle::SP_BrowserReload};
  // Icons are matched by position, so the browser group has to list back, forward, reload in that
  // order; the loop ends with the shorter of the two lists. The actions are dereferenced unchecked
  // and must exist by now.
  for (std::size_t I = 0; I < AToolbar.Browser.Actions.size() && I < std::size(Icons); ++I)
    PaneAction(AMain, AToolbar.Browser.Actions[I])->setIcon(Browser->style()->standardIcon(Icons[I]));
  for (auto* Button : Browser->findChildren<QToolButton*>()) Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  if (auto* Extras = Bar->findChild<QToolButton*>(QLatin1String(AToolbar.ExtrasButton))) {
    // Earlier clicked connections are dropped first; otherwise a press would run them as well as
    // the action.
    QObject::disconnect(Extras, &QToolButton::clicked, nullptr, nullptr);
    Extras->setDefaultAction(PaneAction(AMain, AToolbar.ExtrasAction));
  }
  return Search;
}

TPaneMenus BuildPaneMenus(QWidget& AMain, const char* AContextMenu, const char* ADistance,
                          const TPaneMenuActions& AActions, QObject* AOwner, std::function<void()> AFlipView) {
  const auto A = [&AMain](const char* AName) { return PaneAction(AMain, AName); };
  TPaneMenus Menus;
  // Both menus are children of the window, which deletes them; the caller only borrows the
  // pointers.
  Menus.Distance = new QMenu(&AMain);
  Menus.Distance->setObjectName(QLatin1String(ADistance));
  QMenu* Pop = Menus.Context = new QMenu(&AMain);
  Pop->setObjectName(QLatin1String(AContextMenu));
  Pop->addAction(A(AActions.Open));
  Pop->addSeparator();
  QMenu* Extras = Pop->addMenu(QStringLiteral("Extras"));
  for (const char* Name : {AActions.Position, AActions.Route, AActions.Rail}) {
    // The same QAction sits in both menus, so enabling or renaming it shows in both.
    Menus.Distance->addAction(A(Name));
    Extras->addAction(A(Name));
  }
  Pop->addSeparator();
  // AOwner is the receiver, so the entry no longer calls AFlipView once AOwner has been destroyed.
  Pop->addAction(QStringLiteral("Ansicht"), AOwner, std::move(AFlipView));
  Pop->addSeparator();
  for (const char* Name : {AActions.Call, AActions.Confirmation, AActions.Valuation}) Pop->addAction(A(Name));
  Pop->addSeparator();
  Pop->addAction(A(AActions.Print));
  return Menus;
}

void BindPaneMenu(TKTVDataList* AList, QMenu* AMenu, QObject* AOwner) {
  // Qt emits customContextMenuRequested only under this policy. The position arrives in the list's
  // coordinates and is mapped to the screen for popup, which returns at once instead of waiting
  // for a choice.
  AList->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(AList, &QWidget::customContextMenuRequested, AOwner,
                   [AList, AMenu](const QPoint& APos) { AMenu->popup(AList->mapToGlobal(APos)); });
}

void RunBrowserStep(IBrowserView* ABrowser, TBrowserStep AStep) {
  if (!ABrowser) return;
  switch (AStep) {
    case TBrowserStep::Back:
      if (ABrowser->CanGoBack()) ABrowser->GoBack();
      break;
    case TBrowserStep::Forward:
      if (ABrowser->CanGoForward()) ABrowser->GoForward();
      break;
    case TBrowserStep::Reload: ABrowser->Reload(); break;
  }
}

void EnableBrowserSteps(QAction* ABack, QAction* AForward, const IBrowserView* ABrowser) {
  // Without a browser both steps are disabled.
  ABack->setEnabled(ABrowser && ABrowser->CanGoBack());
  AForward->setEnabled(ABrowser && ABrowser->CanGoForward());
}

namespace {

// Brings the page that opening the popup parked back when the popup goes,
// however it goes (Escape, a click beside it, one of its entries).
class TParkedPageBack final : public QObject {
public:
  TParkedPageBack(TMain& AMain, QWidget& APopup) : QObject(&APopup), FMain(AMain) { APopup.installEventFilter(this); }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // Reacts to the hide event, which every way of closing the popup ends in. Returning false lets
    // the popup handle the event itself too.
    if (AEvent->type() == QEvent::Hide && AWatched == parent()) FMain.RestoreParkedPageLater();
    return false;
  }

private:
  TMain& FMain;
};

}  // namespace

void OpenExtrasPopup(QWidget& AMain, const char* APopup, const char* AButton) {
  if (IWindowContext* Context = WindowContext()) Context->BrowserToBlank(false);
  auto* Popup = AMain.findChild<QFrame*>(QLatin1String(APopup));
  auto* Button = AMain.findChild<QToolButton*>(QLatin1String(AButton));
  if (!Popup) return;
  // The property marks a popup that already has its filter. Without it each opening would add
  // another one, and a single hide would ask for the parked page several times.
  if (auto* Main = qobject_cast<TMain*>(&AMain); Main && !Popup->property("ParkedPageBack").toBool()) {
    new TParkedPageBack(*Main, *Popup);
    Popup->setProperty("ParkedPageBack", true);
  }
  if (Button) ShowPopupAt(*Popup, *Button);
  else Popup->show();
}

void CloseExtrasPopup(QWidget& AMain, const char* APopup) {
  // Hiding also sets off TParkedPageBack on a popup that has one, so the page comes back this way
  // too.
  if (auto* Popup = AMain.findChild<QFrame*>(QLatin1String(APopup))) Popup->hide();
}

void OpenSenderAd(const TRowSender& ASender) {
  if (ASender.Kind != rskRowModel) return;
  TKTVDataEntry* Row = TVehicleRowActions::RowOf(ASender);
  if (Row && Row->CarsData() && WindowContext()) WindowContext()->ShowCarDetails(*Row->CarsData());
}

bool SelectSenderRow(TKTVDataList* ACurrent, const TRowSender& ASender) {
  // A row of another list has no place in the current one; a row that has
  // gone none at all.
  const int Index = ACurrent ? ACurrent->IndexOfSender(ASender) : -1;
  if (Index < 0) return false;
  ACurrent->SetItemIndex(Index);
  return true;
}

void AfterRowButtonDelay(QObject* AContext, const TRowSender& ASender, int ADelayMs,
                         std::function<void(TKTVDataList& AList, int AIndex)> AWork) {
  TKTVDataEntry* Row = TVehicleRowActions::RowOf(ASender);
  if (!ASender.List || !Row || !Row->CarsData()) return;
  // The QPointer turns null if the list is deleted before the timer fires.
  QPointer<TKTVDataList> List(ASender.List);
  // The row itself, with its ad's listing id as it is now: another row of
  // the same listing (the stream may bring it again) is not the one pressed.
  TRowSender Pressed = ASender;
  Pressed.Row = Row;
  Pressed.IntID = Row->CarsData()->IntID;
  // The index is looked up when the timer fires, not at the press: if a row pressed at index 2 has
  // had two rows inserted above it, Work gets 4. If AContext is destroyed first, Qt drops the
  // call.
  QTimer::singleShot(ADelayMs, AContext, [List, Pressed, Work = std::move(AWork)] {
    const int Index = List ? List->IndexOfSender(Pressed) : -1;
    if (Index >= 0) Work(*List, Index);
  });
}

TRowClick StartRowClick(TItemClickWork& AWork, TMain& AMain, const TRowSender& ASender, TBrowserClickPane APane,
                        bool ATabActive, const QString& ALastUrl) {
  TKTVDataEntry* Row = TVehicleRowActions::RowOf(ASender);
  TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
  IWindowContext* Context = WindowContext();
  // Checked before NewClick, so a click without an ad leaves a page still being rendered for an
  // earlier click valid.
  if (!ASender.List || !Ad || !Context) return {};
  // Must come before the caller serves the decision: run afterwards, it would make the page just
  // requested stale as well.
  AWork.NewClick();
  AWork.StartNumberRefetch(ASender.List, Row);
  // Ad points into the row's own data and is not a copy, so the caller should use it before the
  // row can be deleted.
  return {Ad, DecideBrowserClick(BrowserClickRule(APane), Ad, Context->Clock().Now(), AMain.WindowWidth(),
                                 Context->LayoutRules().OwnBrowser(), Context->CurrentProperties().UseCachedBrowserView(), ATabActive,
                                 ALastUrl)};
}

