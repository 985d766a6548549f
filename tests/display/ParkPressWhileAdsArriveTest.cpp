// "P" on a card parks the car it was pressed on, and the red button deletes
// the car it was pressed on, while new ads come in at the top of the list
// through the intake (as the stream delivers them) and other cards are
// deleted: in the vehicles pane's card view, and on the parking place while
// parked cars come in at its top. Every press goes through the X server at
// the button's place on the screen; the parking list and the main database
// are read back after each one: exactly the pressed car is parked, and no
// car that was deleted is ever parked.
//
// The cases put the arrivals and deletions where they meet the press: just
// before it, between the press and the release (the list moves under the
// pointer), and between the release and the action the button runs a moment
// later.

#include "ListPaneDisplayTest.h"

#include "app/KTV.App.ResultIntake.h"
#include "core/KTV.Defines.Data.Base.h"
#include "gui/KTV.App.RowActions.h"
#include "gui/KTV.OSX.GUI.Panes.Parking.h"
#include "gui/uMain.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs AEach for every mouse button event of AType that reaches AWidget,
// before AWidget handles it, and counts them.
class TMouseHook final : public QObject {
public:
  TMouseHook(QWidget* AWidget, QEvent::Type AType, std::function<void(QMouseEvent&)> AEach = {})
      : FWidget(AWidget), FType(AType), FEach(std::move(AEach)) {
    qApp->installEventFilter(this);
  }
  ~TMouseHook() override { qApp->removeEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AWatched == FWidget && AEvent->type() == FType) {
      ++Count;
      if (FEach) FEach(*static_cast<QMouseEvent*>(AEvent));
    }
    return false;
  }

private:
  QWidget* FWidget;
  QEvent::Type FType;
  std::function<void(QMouseEvent&)> FEach;
};

}  // namespace

class ParkPressWhileAdsArrive : public TListPaneDisplayTest {
protected:
  void SetUp() override {
    TListPaneDisplayTest::SetUp();
    Start(Appearances[0]);
    Resize(1300, 900);
    ShowPane(PaneBars[0]);
    if (Cars().ViewMode() != vmKTV) Click(Named(PaneBars[0].Cards));
    ASSERT_EQ(Cars().ViewMode(), vmKTV);
  }

  TKTVDataList& Cars() { return *L(lgVehicles, 0); }
  TKTVDataList& Parking() { return *L(lgParking, 0); }

  // Hands ads over as the car stream does (a batch of new ads); the intake
  // adds them at the top of the car list in its own time.
  void Arrive(const QStringList& AIds) {
    _TObjectlist<TParserData> Batch;
    for (const QString& Id : AIds) {
      std::unique_ptr<TDataEntry> Ad = NewDataEntry(sePKW);
      Ad->IntID = Id;
      Ad->ID = ++FServerID;
      Ad->CarLabel = u"Fahrzeug "_s + Id;
      Ad->City = u"Leipzig"_s;
      Ad->Costs = 9000;
      Ad->Marketplace = mpMobile;
      Ad->SetURL(u"https://suchen.mobile.de/fahrzeuge/details.html?id=%1"_s.arg(Id));
      TDataThreadNotify Notify;
      Notify.VehicleType = sePKW;
      Batch.Add(std::make_unique<TParserData>(std::move(Ad), Notify));
    }
    DM().UMNEW_DATA_ENTRY(Batch);
  }
  // The intake has listed everything handed over.
  void AllArrived() {
    ASSERT_TRUE(ServeEventsUntil([&] { return DM().Intake()->PendingJobs() == 0; }, SettleMs));
    Settle();
  }
  QString NextId() { return u"hd-%1"_s.arg(++FAdNumber); }
  QStringList NextIds(int ACount) {
    QStringList Ids;
    for (int I = 0; I < ACount; ++I) Ids << NextId();
    return Ids;
  }

  QString IdAt(TKTVDataList& AList, int ARow) { return AList.Items()[ARow]->TagObject()->CarsData()->IntID; }
  // Where the card object AObject of row ARow lies on the screen now, after
  // checking that the card view has that object there.
  QPoint ButtonOnScreen(TKTVDataList& AList, int ARow, const QString& AObject) {
    TKTVDataListView* View = AList.CardView();
    EXPECT_NE(View, nullptr);
    const QRect R = View->RowRect(ARow);
    EXPECT_FALSE(R.isEmpty()) << "card " << ARow << " does not show";
    TKTVDataEntry* Row = AList.Items()[ARow]->TagObject();
    if (Row->Card.Width != View->viewport()->width()) Row->Card.SetWidth(View->viewport()->width());
    const TCardObject* Button = Row->Card.FindByID(AObject);
    EXPECT_TRUE(Button && Button->Visible) << AObject.toStdString();
    if (!Button) return {};
    const QPoint Spot = R.topLeft() + Button->Bounds.center().toPoint();
    EXPECT_EQ(View->HitTest(ARow, QPointF(Spot - R.topLeft())), AObject);
    EXPECT_TRUE(View->viewport()->rect().contains(Spot)) << "card " << ARow << " is out of view";
    QPoint At;
    EXPECT_TRUE(XTestInput::PointOn(View->viewport(), At, Spot));
    return At;
  }
  // Records in FPressed the car under the pointer as the press reaches the
  // list (before the list handles it, the screen drawn as the list stands):
  // the car the dealer pressed on. AAtPress runs next, before the list
  // handles the press.
  std::unique_ptr<TMouseHook> PressWatch(TKTVDataList& AList, std::function<void()> AAtPress = {}) {
    FPressed.clear();
    TKTVDataListView* View = AList.CardView();
    return std::make_unique<TMouseHook>(View->viewport(), QEvent::MouseButtonPress,
                                        [this, &AList, View, AAtPress](QMouseEvent& E) {
                                          const int Row = View->RowAt(E.position().toPoint());
                                          FPressed = Row >= 0 ? IdAt(AList, Row) : QString();
                                          if (AAtPress) AAtPress();
                                        });
  }
  // A click through the X server on AObject of card ARow; AAtRelease runs
  // as the release reaches the list, before the list handles it. Returns
  // once the release has been handled (the button's action comes later),
  // with the car pressed on in FPressed.
  void PressButton(TKTVDataList& AList, int ARow, const QString& AObject, std::function<void()> AAtRelease = {},
                   std::function<void()> AAtPress = {}) {
    Settle();
    const QPoint At = ButtonOnScreen(AList, ARow, AObject);
    NoDoubleClick(At);
    const auto Presses = PressWatch(AList, std::move(AAtPress));
    int Released = 0;
    TMouseHook Releases(AList.CardView()->viewport(), QEvent::MouseButtonRelease, [&](QMouseEvent&) {
      if (Released++ == 0 && AAtRelease) AAtRelease();
    });
    ASSERT_TRUE(XTestInput::ClickAt(At));
    FLastClick.start();
    FLastClickAt = At;
    ASSERT_TRUE(ServeEventsUntil([&] { return Released > 0; }, SettleMs)) << "the click did not arrive";
    ASSERT_FALSE(FPressed.isEmpty()) << "the press met no card";
  }
  void PressPark(int ARow, std::function<void()> AAtRelease = {}) {
    PressButton(Cars(), ARow, u"BtnPark"_s, std::move(AAtRelease));
  }
  void PressDelete(TKTVDataList& AList, int ARow, std::function<void()> AAtRelease = {}) {
    PressButton(AList, ARow, u"BtnDelete"_s, std::move(AAtRelease));
  }
  // The mouse button pressed on AObject of card ARow, ABetween run once the
  // press has been handled, then the button released where it was pressed.
  void PressAndHold(TKTVDataList& AList, int ARow, const QString& AObject, const std::function<void()>& ABetween) {
    Settle();
    const QPoint At = ButtonOnScreen(AList, ARow, AObject);
    NoDoubleClick(At);
    const auto Presses = PressWatch(AList);
    TMouseHook Releases(AList.CardView()->viewport(), QEvent::MouseButtonRelease);
    ASSERT_TRUE(XTestInput::MoveTo(At));
    ASSERT_TRUE(XTestInput::Press());
    FLastClick.start();
    FLastClickAt = At;
    ASSERT_TRUE(ServeEventsUntil([&] { return Presses->Count > 0; }, SettleMs)) << "the press did not arrive";
    ASSERT_FALSE(FPressed.isEmpty()) << "the press met no card";
    ABetween();
    ASSERT_TRUE(XTestInput::Release());
    ASSERT_TRUE(ServeEventsUntil([&] { return Releases.Count > 0; }, SettleMs)) << "the release did not arrive";
  }
  // The car AId has left AList (the button's action has run).
  void Gone(TKTVDataList& AList, const QString& AId) {
    ASSERT_TRUE(ServeEventsUntil([&] { return AList.GetNodeByIntID(AId) < 0; }, SettleMs))
        << AId.toStdString() << " is still listed";
    Settle();
  }

  // Exactly APressed is parked of all the cars so far: on the parking place
  // once and flagged in its database row; no deleted car is parked, listed
  // or flagged.
  void ExpectParkedExactly(const QString& APressed) {
    SCOPED_TRACE("pressed " + APressed.toStdString());
    FParked << APressed;
    EXPECT_EQ(Cars().GetNodeByIntID(APressed), -1) << "the pressed car is still in the list";
    QStringList OnPlace = IntIDs(Parking());
    OnPlace.sort();
    QStringList Expected = FParked;
    Expected.sort();
    EXPECT_EQ(OnPlace, Expected) << "the parking place";
    EXPECT_TRUE(Stored(sePKW, APressed).Parked) << "the pressed car's row is not flagged parked";
    for (const QString& Id : FDeleted) {
      EXPECT_EQ(Parking().GetNodeByIntID(Id), -1) << Id.toStdString() << " was deleted and is on the parking place";
      EXPECT_FALSE(Stored(sePKW, Id).Parked) << Id.toStdString() << " was deleted and its row is flagged parked";
      EXPECT_EQ(Cars().GetNodeByIntID(Id), -1) << Id.toStdString() << " was deleted and is listed again";
    }
  }
  void Deleted(const QString& AId) { FDeleted << AId; }

  // Two presses in a row on one spot are a double click when they come
  // quickly: a press at AAt waits until the last one there is that long ago.
  void NoDoubleClick(QPoint AAt) {
    const int Interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    if (FLastClick.isValid() && (AAt - FLastClickAt).manhattanLength() < 20 && FLastClick.elapsed() < Interval)
      ServeEventsFor(int(Interval - FLastClick.elapsed()));
  }

  // The car the last press went down on.
  QString FPressed;
  QElapsedTimer FLastClick;
  QPoint FLastClickAt;
  int FServerID = 5000;
  int FAdNumber = 200;
  QStringList FParked;
  QStringList FDeleted;
};

// The tester's round: a card deleted with the red button, an ad comes,
// then "P" on another card; four times over.
TEST_F(ParkPressWhileAdsArrive, PAfterADeletionAndAnArrivalParksThePressedCar) {
  Arrive(NextIds(14));
  AllArrived();
  for (int Round = 0; Round < 4; ++Round) {
    SCOPED_TRACE(Round);
    PressDelete(Cars(), 1 + Round % 2);
    const QString ToDelete = FPressed;
    Gone(Cars(), ToDelete);
    Deleted(ToDelete);
    Arrive({NextId()});
    AllArrived();
    PressPark(3);
    const QString ToPark = FPressed;
    Gone(Cars(), ToPark);
    ExpectParkedExactly(ToPark);
  }
}

// An ad comes in at the top between the release of "P" and the park the
// button runs a moment later; the same with a deletion pressed just before.
TEST_F(ParkPressWhileAdsArrive, AnAdArrivingBeforeTheParkRunsChangesNothing) {
  Arrive(NextIds(14));
  AllArrived();
  const struct {
    const char* Case;
    bool DeleteJustBefore;
  } Cases[] = {{"an ad after the release", false}, {"a deletion, then an ad after the release", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    QString ToDelete;
    if (C.DeleteJustBefore) {
      // Pressed, and "P" follows at once, mostly before the deletion has run.
      PressDelete(Cars(), 2);
      ToDelete = FPressed;
    }
    const QString Newcomer = NextId();
    // The ad is handed over as the release arrives; it is listed before the
    // park runs (the park waits its moment), which the row's arrival checks.
    bool ParkedBeforeArrival = false;
    bool Arrived = false;
    QMetaObject::Connection Watch =
        QObject::connect(&Cars().Model(), &TKTVDataListModel::RowAdded, &Cars(), [&](int AIndex) {
          if (AIndex != 0 || IdAt(Cars(), 0) != Newcomer) return;
          Arrived = true;
          ParkedBeforeArrival = Cars().GetNodeByIntID(FPressed) < 0;
        });
    PressPark(4, [&] { Arrive({Newcomer}); });
    const QString ToPark = FPressed;
    Gone(Cars(), ToPark);
    QObject::disconnect(Watch);
    ASSERT_TRUE(Arrived) << "the ad did not come";
    ASSERT_FALSE(ParkedBeforeArrival) << "the park ran before the ad came: the case did not happen";
    if (C.DeleteJustBefore) {
      Gone(Cars(), ToDelete);
      Deleted(ToDelete);
    }
    AllArrived();
    ExpectParkedExactly(ToPark);
    EXPECT_EQ(IdAt(Cars(), 0), Newcomer);
  }
}

// An ad comes in at the top while the button is held down: the list moves
// under the pointer, and the car the button was pressed on is parked (or
// deleted), not the one the pointer is over at the release.
TEST_F(ParkPressWhileAdsArrive, AnAdArrivingWhileTheButtonIsHeldActsOnThePressedCar) {
  Arrive(NextIds(14));
  AllArrived();
  const QStringList Before = IntIDs(Cars());
  PressAndHold(Cars(), 2, u"BtnDelete"_s, [&] {
    Arrive({NextId()});
    AllArrived();
  });
  const QString ToDelete = FPressed;
  Gone(Cars(), ToDelete);
  Deleted(ToDelete);
  // Every other car is still listed (the one above it among them).
  for (const QString& Id : Before) {
    if (Id == ToDelete) continue;
    EXPECT_NE(Cars().GetNodeByIntID(Id), -1) << Id.toStdString() << " went instead";
  }

  PressAndHold(Cars(), 3, u"BtnPark"_s, [&] {
    Arrive({NextId()});
    AllArrived();
  });
  const QString ToPark = FPressed;
  Gone(Cars(), ToPark);
  ExpectParkedExactly(ToPark);
}

// The list changes after the screen was last drawn and before the press is
// handled: an ad the intake lists at the top in that moment, or the card
// above leaving (what a red button pressed a moment before does when its
// time is up). The press meets the card the screen showed under the
// pointer, not the one the change moved there.
TEST_F(ParkPressWhileAdsArrive, APressMeetsTheCardTheScreenShows) {
  Arrive(NextIds(14));
  AllArrived();
  const struct {
    const char* Case;
    bool Leaves;
  } Cases[] = {{"an ad comes in at the top", false}, {"the card above leaves", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    const QString Above = IdAt(Cars(), 1);
    int RowsAtPress = 0;
    PressButton(Cars(), 3, u"BtnPark"_s, {}, [&] {
      if (C.Leaves) {
        Cars().DoDeleteRow(1);
        Deleted(Above);
      } else {
        Arrive({NextId()});
        while (DM().Intake()->RunSlice()) {
        }
      }
      RowsAtPress = Cars().RowCount();
    });
    ASSERT_GT(RowsAtPress, 0) << "the change did not happen at the press";
    const QString ToPark = FPressed;
    Gone(Cars(), ToPark);
    ExpectParkedExactly(ToPark);
  }
}

// On the parking place the red button deletes the car it was pressed on
// while cars parked elsewhere come in at the top of the parking list: one
// between the release and the deletion the button runs a moment later, one
// while the button is held.
TEST_F(ParkPressWhileAdsArrive, OnTheParkingPlaceTheRedButtonDeletesThePressedCar) {
  // Cars parked as the vehicle lists park them.
  auto ParkOne = [&] {
    const QString Id = NextId();
    ASSERT_EQ(W().RowActions().ParkAd(*MarkedAd(sePKW, Id, false), Parking().Model()),
              TVehicleRowActions::TParkResult::Parked);
    FParked << Id;
  };
  for (int I = 0; I < 6; ++I) ParkOne();
  ShowPane(PaneBars[1]);
  if (Parking().ViewMode() != vmKTV) Click(Named(PaneBars[1].Cards));
  ASSERT_EQ(Parking().ViewMode(), vmKTV);
  Settle();

  auto ExpectDeletedExactly = [&](const QString& AId) {
    SCOPED_TRACE("pressed " + AId.toStdString());
    FParked.removeAll(AId);
    Deleted(AId);
    const TStoredRow Row = Stored(sePKW, AId);
    EXPECT_TRUE(Row.Deleted && !Row.Parked) << "the pressed car's row is not marked deleted";
    QStringList OnPlace = IntIDs(Parking());
    OnPlace.sort();
    QStringList Expected = FParked;
    Expected.sort();
    EXPECT_EQ(OnPlace, Expected) << "the parking place";
    for (const QString& Id : FParked) EXPECT_TRUE(Stored(sePKW, Id).Parked) << Id.toStdString() << " is no longer parked";
  };

  {
    SCOPED_TRACE("a car parked after the release");
    bool DeletedBeforeArrival = false;
    PressDelete(Parking(), 3, [&] {
      // After the release has been handled, before the deletion runs.
      QTimer::singleShot(0, &Parking(), [&] {
        DeletedBeforeArrival = Parking().GetNodeByIntID(FPressed) < 0;
        ParkOne();
      });
    });
    const QString ToDelete = FPressed;
    Gone(Parking(), ToDelete);
    ASSERT_FALSE(DeletedBeforeArrival) << "the deletion ran before the car came: the case did not happen";
    ExpectDeletedExactly(ToDelete);
  }
  {
    SCOPED_TRACE("a car parked while the button is held");
    PressAndHold(Parking(), 2, u"BtnDelete"_s, [&] {
      ParkOne();
      Settle();
    });
    const QString ToDelete = FPressed;
    Gone(Parking(), ToDelete);
    ExpectDeletedExactly(ToDelete);
  }
}
