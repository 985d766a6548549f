/*
 * Describes the price-ranking tab as data for the shared ranked pane and adds one control of its
 * own, the switch for automatic deletion. The base class constructor reads the description and
 * builds table, actions, toolbar and footer from it. The switch is put into that finished toolbar
 * afterwards, and a click on it hands its state to the price-ranking service.
 */
#include "gui/KTV.OSX.GUI.Panes.PriceRanking.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.OnlineServices.h"

#include "app/KTV.App.WindowContext.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

const TRankedPaneDesc& TPriceRankingPane::PaneDesc() {
  // Built on the first call and kept for the program's life, so the returned reference stays valid
  // for the panes using it.
  static const TRankedPaneDesc Desc = [] {
    TRankedPaneDesc D;
    D.Tab = tPriceRanking;
    D.MenuTag = 6;
    D.Expander = "exPriceRanking";
    D.TablePlace = "nstvPriceRanking";
    D.Header = "pPRHeader";
    D.BrowserButtons = "lPRButtons3";
    D.CaptionName = "lPRCaption";
    D.Caption = "Bewertungen";
    D.FooterName = "lPRFooter";
    D.Footer = "Marktdaten von Drittanbietern. Alle Angaben ohne Gewähr.";
    D.CardGroup = lgRankedCars;
    D.ClickPane = TBrowserClickPane::PriceRanking;
    // Pointers to members: the base class applies them to the window context and its session, and
    // so needs no knowledge of this tab.
    D.Model = &IWindowContext::RankedCars;
    D.LastUrl = &TSessionState::LastRankedCarsUrl;
    D.SetLastUrl = &TSessionState::SetLastRankedCarsUrl;
    // Object name, the action's text and the button's text; the trailing blanks are the toolbar's
    // spacing.
    D.Actions[TRankedPaneDesc::raCall] = {"acRankedCarsMakeCall", "Anrufen", "Anrufen  "};
    D.Actions[TRankedPaneDesc::raPark] = {"acRankedCarsPark", "Parken", "Parken  "};
    D.Actions[TRankedPaneDesc::raDelete] = {"acRankedCarsDelete", "Löschen", "Löschen  "};
    D.Actions[TRankedPaneDesc::raOpen] = {"acRankedCarsOpenHP", "Öffnen", "Öffnen  "};
    D.Actions[TRankedPaneDesc::raParkAll] = {"acRankedCarsParkAll", "Alle parken", "Alle parken  "};
    D.Actions[TRankedPaneDesc::raDeleteAll] = {"acRankedCarsDeleteAll", "Alle löschen", "Alle löschen  "};
    D.OwnsBrowserActions = true;
    return D;
  }();
  return Desc;
}

TPriceRankingPane::TPriceRankingPane(TMain& AMain) : TRankedPaneBase(AMain, PaneDesc()) {
  setObjectName(QStringLiteral("PriceRankingPane"));
  auto* Box = new QWidget(FToolbar);
  auto* Line = new QHBoxLayout(Box);
  Line->setContentsMargins(6, 0, 6, 0);
  Line->addWidget(new QLabel(QStringLiteral("Automatisch löschen"), Box));
  FAutoDelete = new QCheckBox(Box);
  FAutoDelete->setObjectName(QStringLiteral("swPRAutoDelete"));
  // Set before the connection, and clicked reports user clicks, not setChecked, so building the
  // pane sends nothing to the service.
  FAutoDelete->setChecked(true);
  FAutoDelete->setFocusPolicy(Qt::NoFocus);
  Line->addWidget(FAutoDelete);
  AddToolbarWidget(Box);
  connect(FAutoDelete, &QCheckBox::clicked, this, [this] { swPRAutoDeleteClick(); });
}

void TPriceRankingPane::swPRAutoDeleteClick() {
  IWindowContext* Context = WindowContext();
  if (Context && Context->PriceRanking()) Context->PriceRanking()->SetAutoDelete(FAutoDelete->isChecked());
}
