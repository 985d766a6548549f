#include "gui/KTV.OSX.GUI.Panes.TopOffers.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.OnlineServices.h"

#include "storage/KTV.Data.Properties.h"
#include "services/offers/KTV.Data.TOPOffers.h"
#include "app/KTV.App.WindowContext.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "gui/uMain.h"

#include <QComboBox>

namespace {

// The distance box's last item stands for any distance.
constexpr int AnyDistanceIndex = 8;
constexpr int AnyDistanceKm = 9000;
constexpr int DefaultDistanceKm = 100;

}  // namespace

const TRankedPaneDesc& TTopOffersPane::PaneDesc() {
  static const TRankedPaneDesc Desc = [] {
    TRankedPaneDesc D;
    D.Tab = tiTopOffers;
    D.MenuTag = 7;
    D.Expander = "exTopOffers";
    D.TablePlace = "nstvTopOffers";
    D.Header = "pTPHeader";
    D.BrowserButtons = "Layout14";
    D.CaptionName = "lTPCaption";
    D.Caption = "Schnäppchen";
    D.FooterName = "lTPFooter";
    D.Footer = "Marktdaten von Drittanbietern. Alle Angaben ohne Gewähr. <i>(<b>Achtung:</b> Fahrzeuge werden "
               "nach 10 Minuten automatisch gelöscht.)</i>";
    D.FooterRich = true;
    D.CardGroup = lgTopOffers;
    D.ClickPane = TBrowserClickPane::TopOffers;
    D.Model = &IWindowContext::TopOffersCars;
    D.LastUrl = &TSessionState::LastTopOffersUrl;
    D.SetLastUrl = &TSessionState::SetLastTopOffersUrl;
    D.Actions[TRankedPaneDesc::raCall] = {"acTopOffersMakeCall", "Anrufen", "Anrufen"};
    D.Actions[TRankedPaneDesc::raPark] = {"acTopOffersPark", "Parken", "Parken"};
    D.Actions[TRankedPaneDesc::raDelete] = {"acTopOffersDelete", "Löschen", "Löschen"};
    D.Actions[TRankedPaneDesc::raOpen] = {"acTopOffersOpenHP", "Öffnen", "Öffnen"};
    D.Actions[TRankedPaneDesc::raDeleteAll] = {"acTopOffersDeleteAll", "Alle löschen", "Alle löschen"};
    // The price ranking's browser actions serve both panes.
    D.OwnsBrowserActions = false;
    return D;
  }();
  return Desc;
}

int TTopOffersPane::DistanceOf(int AIndex, const QString& AText) {
  if (AIndex == AnyDistanceIndex) return AnyDistanceKm;
  // "[0-9]", not "\d": with Unicode properties on, "\d" takes other digits too.
  bool Ok = false;
  const int Km = KTV::Text::ExtractRegEx(QStringLiteral("([0-9]+)\\s"), AText).toInt(&Ok);
  return Ok ? Km : DefaultDistanceKm;
}

TTopOffersPane::TTopOffersPane(TMain& AMain) : TRankedPaneBase(AMain, PaneDesc()) {
  setObjectName(QStringLiteral("TopOffersPane"));
  // The window made the boxes with their items; item 0 is chosen until the
  // start-up sets the stored filters.
  FDistance = FMain.findChild<QComboBox*>(QStringLiteral("cboTPDistance"));
  FOfferType = FMain.findChild<QComboBox*>(QStringLiteral("cboTPOfferType"));
  FPrice = FMain.findChild<QComboBox*>(QStringLiteral("cboTPPrice"));
  // activated: the drop-down closed with a choice, the same one again included.
  connect(FDistance, &QComboBox::activated, this, [this] { cboTPDistanceClosePopup(); });
  connect(FOfferType, &QComboBox::activated, this, [this] { cboTPOfferTypeClosePopup(); });
  connect(FPrice, &QComboBox::activated, this, [this] { cboTPPriceClosePopup(); });
}

void TTopOffersPane::Store(const std::function<void(TProperties&)>& ASet) {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  // The data module's own snapshot: other settings changed but not yet
  // written go with it, none is lost.
  TProperties& Properties = Context->CurrentPropertiesRef();
  ASet(Properties);
  if (Context->PropertiesHandling()) Context->PropertiesHandling()->SetProperties(Properties);
}

// A choice reaches the poller whether it is switched on or not, and while a
// poll runs (when the poller reads as switched off): the poll under way
// keeps the filters it started with, the next one takes the new ones. A
// poller switched off keeps them for when it is switched on again.

void TTopOffersPane::cboTPDistanceClosePopup() {
  const int Km = DistanceOf(FDistance->currentIndex(), FDistance->currentText());
  ITopOffersPoller* Poller = WindowContext() ? WindowContext()->TOPOffers() : nullptr;
  if (Poller && Poller->Distance() != Km) Poller->SetDistance(Km);
  Store([Km](TProperties& P) { P.TOPOffersDistance = Km; });
}

void TTopOffersPane::cboTPOfferTypeClosePopup() {
  const int Index = FOfferType->currentIndex();
  ITopOffersPoller* Poller = WindowContext() ? WindowContext()->TOPOffers() : nullptr;
  if (Poller && Poller->OfferorType() != TOfferors(Index)) Poller->SetOfferorType(TOfferors(Index));
  Store([Index](TProperties& P) { P.TOPOffersType = Index; });
}

void TTopOffersPane::cboTPPriceClosePopup() {
  // The settings keep the box's entry, the poller takes its band.
  const int Index = FPrice->currentIndex();
  const int Band = PriceBandOfBoxEntry(Index);
  ITopOffersPoller* Poller = WindowContext() ? WindowContext()->TOPOffers() : nullptr;
  if (Poller && Poller->PriceRangeType() != Band) Poller->SetPriceRangeType(Band);
  Store([Index](TProperties& P) { P.TOPOffersPriceType = Index; });
}
