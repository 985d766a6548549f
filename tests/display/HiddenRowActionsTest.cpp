// The row actions act only on a row the dealer can see. A card selected by
// a click, then a text typed into the pane's search box that hides it: the
// selection goes, every action on one ad is disabled and drawn so (as with
// no selection at all), and a click on "Parken" or "Löschen" changes nothing
// in the lists or the main database. Cleared again, the text brings the
// card back unselected, and a click selects it as any other. "Alle parken"
// and "Alle löschen" keep acting on the whole list. In the vehicles pane,
// on the parking place and among the parallel search's hits (the three
// panes with a search box), light, in the program's dark and under Breeze
// Dark's palette.
//
// Every click and key goes through the X server (XTestInput) at the
// control's on-screen place; what the screen shows is read back from it.

#include "ListPaneDisplayTest.h"

#include "gui/KTV.OSX.GUI.Panes.ParallelSearch.h"
#include "gui/uMain.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScreen>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// One pane with a search box: its list, bar and actions.
struct TSearchPane {
  const char* Name;
  TListGroup Group;
  const char* Bar;
  const char* Search;
  // Every action on the selected ad.
  std::vector<const char*> RowActions;
  // The actions on the whole list; they stay.
  std::vector<const char*> ListActions;
  // The bar's "Parken" and "Löschen"; null where the pane has none.
  const char* Park;
  const char* Delete;
};

const TSearchPane SearchPanes[] = {
    {"vehicles",
     lgVehicles,
     "tbVehicles",
     "seVehiclesSearch",
     {"acVehiclesOpenHP", "acVehiclesMakeCall", "acVehiclesPark", "acVehiclesDelete", "acVehiclesExtras",
      "acVehiclesShowPosition", "acVehiclesRoute", "acVehiclesRailInfo", "acVehiclesSendConfirmation",
      "acVehiclesDAT", "acVehiclesPrint"},
     {"acVehiclesParkAll", "acVehiclesDeleteAll"},
     "acVehiclesPark",
     "acVehiclesDelete"},
    {"parking",
     lgParking,
     "tbParkingPlace",
     "sePPSearch",
     {"acParkingPlaceOpenHP", "acParkingPlaceMakeCall", "acParkingPlaceDelete", "acParkingPlaceExtras",
      "acParkingPlaceShowPosition", "acParkingPlaceRoute", "acParkingPlaceRailInfo",
      "acParkingPlaceSendConfirmation", "acParkingPlaceDAT", "acParkingPlacePrint"},
     {"acParkingPlaceDeleteAll"},
     nullptr,
     "acParkingPlaceDelete"},
    {"parallel search",
     lgParallSearch,
     "tbParallelSearch",
     "sePSSearch",
     {"acPSOpenHP", "acPSMakeCall", "acPSPark", "acPSExtras", "acPSShowPosition", "acPSRoute", "acPSRailInfo",
      "acPSSendConfirmation", "acPSDAT", "acPSPrint"},
     {},
     "acPSPark",
     nullptr},
};

// A channel this far off counts as another colour (anti-aliasing differs
// between two drawings of the same thing by less).
constexpr int ChannelTolerance = 24;

QImage GrabScreen(const QRect& AGlobal) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, AGlobal.x(), AGlobal.y(), AGlobal.width(), AGlobal.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The share of pixels in which two pictures of one size differ.
double DifferingShare(const QImage& A, const QImage& B) {
  if (A.size() != B.size() || A.isNull()) return 1.0;
  qint64 Differ = 0;
  for (int Y = 0; Y < A.height(); ++Y) {
    const auto* LA = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
    const auto* LB = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
    for (int X = 0; X < A.width(); ++X)
      if (std::abs(qRed(LA[X]) - qRed(LB[X])) > ChannelTolerance ||
          std::abs(qGreen(LA[X]) - qGreen(LB[X])) > ChannelTolerance ||
          std::abs(qBlue(LA[X]) - qBlue(LB[X])) > ChannelTolerance)
        ++Differ;
  }
  return double(Differ) / double(qint64(A.width()) * A.height());
}

// Drawn the same: at most this share of pixels differs (a blinking cursor
// elsewhere is not in these pictures); drawn otherwise: at least this share.
constexpr double SameDrawing = 0.005;
constexpr double OtherDrawing = 0.02;

}  // namespace

class HiddenRowActions : public TListPaneDisplayTest {
protected:
  void ShowSearchPane(const TSearchPane& APane) {
    if (APane.Group == lgVehicles) ShowPane(PaneBars[0]);
    else if (APane.Group == lgParking) ShowPane(PaneBars[1]);
    else W().SetCurrentTab(tParallelSearch);
    Settle();
  }
  // Four ads in the pane's (car) list; their listing ids, top to bottom.
  QStringList FillPane(const TSearchPane& APane) {
    if (APane.Group == lgVehicles) return Fill(PaneBars[0], 4);
    if (APane.Group == lgParking) return Fill(PaneBars[1], 4);
    QStringList Ids;
    for (int I = 4; I >= 1; --I) {
      const QString Id = u"r%1-hit-%2"_s.arg(FRound).arg(I);
      Ids.prepend(Id);
      std::unique_ptr<TDataEntry> Ad = NewDataEntry(sePKW);
      Ad->IntID = Id;
      Ad->CarLabel = u"Fahrzeug "_s + Id;
      Ad->City = u"Leipzig"_s;
      Ad->Costs = 9000 + I;
      Ad->Marketplace = mpMobile;
      Ad->SetURL(u"https://suchen.mobile.de/fahrzeuge/details.html?id=%1"_s.arg(Id));
      L(lgParallSearch, 0)->AddDataEntry(std::move(Ad), dmParallel, true);
    }
    W().ParallelSearchPane().ShowHitsCount(u"4 Fahrzeuge gefunden"_s);
    Settle();
    return Ids;
  }
  TKTVDataList& List(const TSearchPane& APane) { return *L(APane.Group, 0); }
  QAction* Action(const char* AName) { return W().findChild<QAction*>(QLatin1String(AName)); }
  // The button of the pane's bar that runs AAction: it carries the action,
  // or (the parallel search's) its text.
  QToolButton* ButtonOf(const TSearchPane& APane, const char* AAction) {
    QAction* A = Action(AAction);
    for (QToolButton* B : Named(APane.Bar)->findChildren<QToolButton*>()) {
      if (!B->isVisible()) continue;
      if (B->defaultAction() ? B->defaultAction() == A : B->text().trimmed() == A->text()) return B;
    }
    return nullptr;
  }
  // The buttons of the pane's bar that run one of its row actions.
  std::vector<QToolButton*> RowButtons(const TSearchPane& APane) {
    std::vector<QToolButton*> Found;
    for (const char* Name : APane.RowActions)
      if (QToolButton* B = ButtonOf(APane, Name)) Found.push_back(B);
    return Found;
  }
  // The pointer away from every control: the bar's buttons are drawn without
  // the hover look.
  void PointerAway(const TSearchPane& APane) {
    QWidget* Bar = Named(APane.Bar);
    ASSERT_TRUE(XTestInput::MoveTo(Bar->mapToGlobal(QPoint(Bar->width() - 4, Bar->height() - 2)) + QPoint(0, 60)));
    Settle();
  }
  // What the screen shows over AWidget, once two grabs in a row agree.
  QImage Shown(const QWidget* AWidget, const QRect& ALocal = QRect()) {
    const QRect R = ALocal.isNull() ? ScreenRect(AWidget) : QRect(AWidget->mapToGlobal(ALocal.topLeft()), ALocal.size());
    QImage Last;
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < SettleMs) {
      ServeEventsFor(40);
      QApplication::sync();
      QImage Now = GrabScreen(R);
      if (!Last.isNull() && DifferingShare(Last, Now) == 0) return Now;
      Last = Now;
    }
    ADD_FAILURE() << "the screen over " << AWidget->objectName().toStdString() << " did not settle";
    return Last;
  }
  std::vector<QImage> ShownButtons(const TSearchPane& APane) {
    std::vector<QImage> Pictures;
    for (QToolButton* B : RowButtons(APane)) Pictures.push_back(Shown(B));
    return Pictures;
  }
  // Card ARow's rectangle in the card view's viewport.
  QRect CardRect(const TSearchPane& APane, int ARow) { return List(APane).CardView()->RowRect(ARow); }
  // Card ARow chosen by a click on a spot of it that is no button.
  void ClickCard(const TSearchPane& APane, int ARow) {
    TKTVDataListView* View = List(APane).CardView();
    ASSERT_NE(View, nullptr);
    const QRect R = View->RowRect(ARow);
    ASSERT_FALSE(R.isEmpty()) << "card " << ARow << " does not show";
    QPoint Spot = R.center();
    for (int Y = R.top() + 8; Y < R.bottom() - 8; Y += 6)
      for (int X = R.left() + 60; X < R.right() - 8; X += 6)
        if (View->HitTest(ARow, QPointF(QPoint(X, Y) - R.topLeft())) == u"General"_s) {
          Spot = QPoint(X, Y);
          Y = R.bottom();
          break;
        }
    QPoint At;
    ASSERT_TRUE(XTestInput::PointOn(View->viewport(), At, Spot));
    TReleaseCounter Releases;
    ASSERT_TRUE(XTestInput::ClickAt(At));
    ASSERT_TRUE(ServeEventsUntil([&] { return Releases.Count > 0; }, SettleMs)) << "the click did not arrive";
    Settle();
  }
  // The search box's text made ATyped through the keyboard: a click into
  // it, Ctrl+A and Backspace, then the text key by key.
  void TypeSearch(const TSearchPane& APane, const QString& ATyped) {
    auto* Search = Named<QLineEdit>(APane.Search);
    ASSERT_TRUE(Search->isVisible());
    W().activateWindow();
    ASSERT_TRUE(ServeEventsUntil([&] { return W().isActiveWindow(); }, SettleMs));
    Click(Search);
    ASSERT_TRUE(ServeEventsUntil([&] { return Search->hasFocus(); }, SettleMs));
    ASSERT_TRUE(XTestInput::KeyTo(Search, 'a', Qt::ControlModifier));
    ASSERT_TRUE(XTestInput::KeyTo(Search, XTestInput::Keys::BackSpace));
    ASSERT_TRUE(ServeEventsUntil([&] { return Search->text().isEmpty(); }, SettleMs)) << Search->text().toStdString();
    ASSERT_TRUE(XTestInput::TypeInto(Search, ATyped));
    ASSERT_TRUE(ServeEventsUntil([&] { return Search->text() == ATyped; }, SettleMs)) << Search->text().toStdString();
    Settle();
  }
  // Every action on one ad disabled, those on the whole list enabled, and
  // the bar's buttons drawn as with no selection (AIdle).
  void ExpectNoRowAction(const TSearchPane& APane, const std::vector<QImage>& AIdle, const char* AWhen) {
    SCOPED_TRACE(AWhen);
    for (const char* Name : APane.RowActions) EXPECT_FALSE(Action(Name)->isEnabled()) << Name;
    for (const char* Name : APane.ListActions) EXPECT_TRUE(Action(Name)->isEnabled()) << Name << " (the whole list)";
    PointerAway(APane);
    const std::vector<QImage> Now = ShownButtons(APane);
    ASSERT_EQ(Now.size(), AIdle.size());
    const std::vector<QToolButton*> Buttons = RowButtons(APane);
    for (size_t I = 0; I < Now.size(); ++I) {
      EXPECT_FALSE(Buttons[I]->isEnabled()) << Buttons[I]->text().toStdString();
      if (DifferingShare(Now[I], AIdle[I]) <= SameDrawing) continue;
      ++FPictures;
      ADD_FAILURE() << "\"" << Buttons[I]->text().trimmed().toStdString() << "\" is not drawn as with no selection ("
                    << DifferingShare(Now[I], AIdle[I]) * 100 << " % of its pixels differ): see "
                    << TScreenshot::Save(Now[I], u"%1-shown"_s.arg(FPictures)).toStdString() << " and "
                    << TScreenshot::Save(AIdle[I], u"%1-idle"_s.arg(FPictures)).toStdString();
    }
  }
  // A click on the bar's button of AAction (disabled) changes nothing: not
  // the lists, not the vehicle table, no question or message.
  void ClickChangesNothing(const TSearchPane& APane, const char* AAction, const QStringList& AIds) {
    if (!AAction) return;
    SCOPED_TRACE(AAction);
    QToolButton* Button = ButtonOf(APane, AAction);
    ASSERT_NE(Button, nullptr);
    const QStringList Table = Snapshot(sePKW);
    const QStringList Parked = IntIDs(*L(lgParking, 0));
    const qsizetype Shown = Dialogs.Shown().size();
    Click(Button);
    // The row buttons act after 200 ms; the bar's at once: a little more.
    ServeEventsFor(400);
    Settle();
    EXPECT_EQ(IntIDs(List(APane)), AIds) << "the list changed";
    if (APane.Group != lgParking) {
      EXPECT_EQ(IntIDs(*L(lgParking, 0)), Parked) << "a car was parked";
    }
    EXPECT_EQ(Snapshot(sePKW), Table) << "the database changed";
    EXPECT_EQ(Dialogs.Shown().size(), Shown);
  }

  int FPictures = 0;
};

TEST_F(HiddenRowActions, ATextThatHidesTheSelectedCardTakesTheSelectionAndTheActionsChangeNothing) {
  const struct {
    const char* Case;
    bool Other;  // the text shows another card; else no card at all
  } Texts[] = {{"a text no card holds", false}, {"the listing id of another card", true}};
  for (const TAppearance& A : Appearances) {
    Start(A);
    Resize(1300, 800);
    for (const TSearchPane& P : SearchPanes) {
      SCOPED_TRACE(testing::Message() << A.Name << ", " << P.Name);
      ShowSearchPane(P);
      const QStringList Ids = FillPane(P);
      TKTVDataList& L = List(P);
      if (P.Group != lgParallSearch && L.ViewMode() != vmKTV)
        Click(Named(P.Group == lgVehicles ? PaneBars[0].Cards : PaneBars[1].Cards));
      ASSERT_EQ(L.ViewMode(), vmKTV);
      ASSERT_EQ(L.ItemIndex(), -1);
      ASSERT_GE(RowButtons(P).size(), P.Group == lgVehicles ? 5u : 4u) << "the bar's row buttons";
      PointerAway(P);
      const std::vector<QImage> Idle = ShownButtons(P);
      const QImage IdleCard = Shown(L.CardView()->viewport(), CardRect(P, 1));

      for (const auto& T : Texts) {
        SCOPED_TRACE(T.Case);
        // The dealer's choice: the second card, by a click.
        ClickCard(P, 1);
        ASSERT_EQ(L.ItemIndex(), 1);
        for (const char* Name : P.RowActions) ASSERT_TRUE(Action(Name)->isEnabled()) << Name;
        PointerAway(P);
        const std::vector<QImage> Chosen = ShownButtons(P);
        const std::vector<QToolButton*> Buttons = RowButtons(P);
        for (size_t I = 0; I < Chosen.size(); ++I)
          EXPECT_GE(DifferingShare(Chosen[I], Idle[I]), OtherDrawing)
              << "\"" << Buttons[I]->text().trimmed().toStdString() << "\" looks the same enabled and disabled";

        const QString Typed = T.Other ? Ids.at(2) : u"keinwagen"_s;
        TypeSearch(P, Typed);
        ASSERT_TRUE(L.CardView()->isRowHidden(1)) << "the search did not hide the card";
        EXPECT_EQ(L.CardView()->isRowHidden(2), !T.Other);
        EXPECT_EQ(L.ItemIndex(), -1) << "the hidden card is still selected";
        EXPECT_EQ(L.SelectedItem(), nullptr);
        ExpectNoRowAction(P, Idle, "with the card hidden");
        ClickChangesNothing(P, P.Park, Ids);
        ClickChangesNothing(P, P.Delete, Ids);

        // The text cleared: every card shows again, none selected.
        TypeSearch(P, QString());
        for (int Row = 0; Row < Ids.size(); ++Row) ASSERT_FALSE(L.CardView()->isRowHidden(Row)) << Row;
        EXPECT_EQ(L.ItemIndex(), -1) << "the selection came back with the card";
        ExpectNoRowAction(P, Idle, "with the text cleared");
        EXPECT_LE(DifferingShare(Shown(L.CardView()->viewport(), CardRect(P, 1)), IdleCard), SameDrawing)
            << "the card is drawn selected";
        EXPECT_EQ(IntIDs(L), Ids);
      }
      // A click selects the card again, as any other: its first click after
      // the search is no second click that deselects.
      ClickCard(P, 1);
      EXPECT_EQ(L.ItemIndex(), 1);
      for (const char* Name : P.RowActions) EXPECT_TRUE(Action(Name)->isEnabled()) << Name;
    }
  }
}
