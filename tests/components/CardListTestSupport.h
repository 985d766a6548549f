/*
 * Builds sample ads and searches, feeds them to a fresh list for each test, turns parts of a card
 * into viewport points and sends input there. MakeCarList and MakeSearchList fill the list and
 * show it; only then do ObjectPos and PlainPos have a laid-out card to measure. Click, DoubleClick
 * and Key send the input, and the signals bound through Record end up in Events in the order they
 * were raised. A test may put another list into List, but the icons, captions and recorder
 * connections belong to the old one, so Record has to be called again.
 */
#pragma once

// What the card view's tests share: a list control in a top-level window on
// the offscreen platform with the build's interface pictures, ads with the
// texts a card shows, the positions of a card's objects, and a recorder of
// the list's signals.

#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Language.h"
#include "components/KTV.DataList.RowPixmapCache.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.VehicleTypes.h"
#include "TestSupport.h"
#include "components/ktvdatalist_fmx.h"
#include "components/base/ktvdatalist_skins.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

// The values follow from AID, so a test can predict them: ListCar(5) has IntID 500005 and costs
// 9000 + 5 * 250 = 10250, the price the search text test looks for as "10.250". Odd ids are
// private offers on mpMobile, even ids dealer offers on mpAutoScout24.
inline std::unique_ptr<TDataEntry> ListCar(int AID, const QString& ALabel = {}, const QString& ACity = {}) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->ID = AID;
  Ad->IntID = QString::number(500000 + AID);
  Ad->RankedID = AID;
  Ad->CarLabel = ALabel.isEmpty() ? QStringLiteral("Volkswagen Golf %1").arg(AID) : ALabel;
  // The remainder keeps the seconds within 0 to 59, so ids 60 apart share a date.
  Ad->Date = EncodeDateTime(2024, 2, 1, 13, 45, AID % 60);
  Ad->Costs = 9000 + AID * 250;
  Ad->Offeror = AID % 2 ? ofPrivate : ofDealer;
  Ad->Postalcode = QStringLiteral("10115");
  Ad->City = ACity.isEmpty() ? QStringLiteral("Berlin") : ACity;
  Ad->Telephone = {QStringLiteral("4930555%1").arg(AID)};
  Ad->Distance = 10 + AID;
  Ad->Marketplace = AID % 2 ? mpMobile : mpAutoScout24;
  Ad->ConstructionYear = QStringLiteral("03/2015");
  Ad->Kilometer = QStringLiteral("120.000");
  Ad->Color = QStringLiteral("Blau");
  Ad->Power = QStringLiteral("92");
  Ad->Build = QStringLiteral("Limousine");
  Ad->Fuel = QStringLiteral("Benzin");
  Ad->Gear = QStringLiteral("Schaltgetriebe");
  Ad->HasABS = Ad->HasAirCondition = Ad->HasNavigation = true;
  // The .invalid domain is reserved and never resolves, so this picture cannot be fetched from a
  // real host.
  Ad->PicURL = QStringLiteral("https://example.invalid/p.jpg");
  return Ad;
}

// DoEmailNotify is left at its default, while IsActive is set, so the first click on SearchEnable
// switches the search off.
inline std::unique_ptr<TSearchEntry> ListSearch(int AID, const QString& AName) {
  auto Search = std::make_unique<TKFZSearchEntry>();
  Search->ID = AID;
  Search->SetName(AName);
  Search->CostsFrom = QStringLiteral("1000");
  Search->CostsTo = QStringLiteral("20000");
  Search->IsActive = true;
  return Search;
}

// One recorded signal of the list.
struct TRecordedEvent {
  QString Name;
  TRowSender Sender;
  // Stays -1 for signals without a provider argument, because 0 is a real provider.
  int Provider = -1;
};

class TCardListTest : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    const QString Dir = KTV::Files::GetResourcesDir();
    Icons.Add(QStringLiteral("checked"), QImage(Dir + QStringLiteral("checkbox_checked.png")));
    Icons.Add(QStringLiteral("grayed"), QImage(Dir + QStringLiteral("checkbox_disabled.png")));
    List = std::make_unique<TKTVDataList>();
    List->resize(720, 420);
    List->SetBitmapContainer(&Icons);
    TKTVDataListLanguage Captions;
    Captions.Lang = QStringLiteral("Deutsch");
    List->SetTranslation(Captions);
  }
  void TearDown() override {
    // The list goes before the base fixture's teardown, mirroring SetUp, where the base runs
    // first.
    List.reset();
    TTempHomeTest::TearDown();
  }

  // A car list (vmKTV, dmCars) with the vehicle lists' flags and ACount ads
  // (ids ACount .. 1 from the top), shown.
  void MakeCarList(int ACount, TDataMode AMode = dmCars) {
    List->SetDataMode(AMode);
    List->SetShowDate(true);
    List->Model().ShowDelete = true;
    List->Model().ShowParking = true;
    List->Model().ShowTelephone = true;
    List->SetViewMode(vmKTV);
    // Each ad goes in at the top, so row index = ACount - id: with 5 ads, row 2 holds id 3.
    for (int I = 1; I <= ACount; ++I) List->AddDataEntry(ListCar(I), AMode, true);
    Show();
  }
  void MakeSearchList(const QStringList& ANames) {
    List->SetDataMode(dmSearches);
    List->SetViewMode(vmKTVSearches);
    for (int I = 0; I < ANames.size(); ++I) List->AddSearchEntry(ListSearch(I + 1, ANames[I]));
    Show();
  }
  void Show() {
    List->show();
    // A failed ASSERT leaves only Show(); the calling test runs on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(List.get()));
    QApplication::processEvents();
  }

  TKTVDataListView& View() const { return *List->CardView(); }
  QWidget* Viewport() const { return List->CardView()->viewport(); }
  // AIndex is not checked and must be an existing row.
  TKTVDataEntry* Row(int AIndex) const { return List->Items()[AIndex]->TagObject(); }

  // The centre of object AID of card ARow, in viewport coordinates, for the
  // card at the viewport's width.
  QPoint ObjectPos(int ARow, const QString& AID) const {
    TKTVDataEntry* R = Row(ARow);
    // Buttons are anchored to the right edge, so the card is laid out at the current width before
    // its bounds are read.
    R->Card.SetWidth(Viewport()->width());
    const TCardObject* O = R->Card.FindByID(AID);
    EXPECT_NE(O, nullptr) << AID.toStdString();
    // ASSERT cannot be used in a function that returns a value, so a missing object is reported
    // above and the point (0, 0) comes back.
    if (O == nullptr) return {};
    return View().RowRect(ARow).topLeft() + O->Bounds.center().toPoint();
  }
  // A point of card ARow where no object lies (the vehicle picture of an
  // ad card, the title of a search card).
  QPoint PlainPos(int ARow) const {
    // Cards less than 120 pixels high are hit at half their height, taller ones at 60: a height of
    // 100 gives y = 50.
    const QPoint Local(60, qMin(60, View().RowRect(ARow).height() / 2));
    EXPECT_EQ(View().HitTest(ARow, Local), QStringLiteral("General"));
    return View().RowRect(ARow).topLeft() + Local;
  }
  // What the window system sends for a double click: press, release,
  // double click, release.
  void DoubleClick(const QPoint& APos) {
    for (const QEvent::Type T : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                 QEvent::MouseButtonRelease}) {
      // The buttons argument is the state after the event, so a release reports none held.
      QMouseEvent E(T, APos, Viewport()->mapToGlobal(APos), Qt::LeftButton,
                    T == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(Viewport(), &E);
    }
  }
  void Click(const QPoint& APos) { QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, APos); }
  void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
    QTest::keyClick(&View(), Qt::Key(AKey), AMods);
  }

  // Connects a recorder to the named signals of the list (binding them).
  void Record(const QStringList& ANames) {
    // AName is kept as a bare pointer in the slot, so it must be a string literal.
    auto R = [this](const char* AName) {
      return [this, AName](TRowSender ASender) { Events.push_back({QLatin1String(AName), ASender}); };
    };
    // Calls add up: naming a signal twice records each of its events twice. Binding can also
    // change behaviour, as the call button acts as a plain click while OnTelephoneClick has no
    // slot.
    for (const QString& N : ANames) {
      if (N == u"Click") connect(List.get(), &TKTVDataList::OnClick, R("Click"));
      else if (N == u"DblClick") connect(List.get(), &TKTVDataList::OnDblClick, R("DblClick"));
      else if (N == u"Remove") connect(List.get(), &TKTVDataList::OnRemoveClick, R("Remove"));
      else if (N == u"Park") connect(List.get(), &TKTVDataList::OnParkClick, R("Park"));
      else if (N == u"Telephone") connect(List.get(), &TKTVDataList::OnTelephoneClick, R("Telephone"));
      else if (N == u"Marketplace") connect(List.get(), &TKTVDataList::OnShowMarketplaceClick, R("Marketplace"));
      else if (N == u"Maps") connect(List.get(), &TKTVDataList::OnMapsClick, R("Maps"));
      else if (N == u"Route") connect(List.get(), &TKTVDataList::OnRouteClick, R("Route"));
      else if (N == u"Trail") connect(List.get(), &TKTVDataList::OnTrailClick, R("Trail"));
      else if (N == u"Active") connect(List.get(), &TKTVDataList::OnActiveClick, R("Active"));
      else if (N == u"EMailNotify") connect(List.get(), &TKTVDataList::OnEMailNotifyClick, R("EMailNotify"));
      else if (N == u"AppNotify") connect(List.get(), &TKTVDataList::OnAppNotifyClick, R("AppNotify"));
      else if (N == u"DirectCall") connect(List.get(), &TKTVDataList::OnDirectCallClick, R("DirectCall"));
      else if (N == u"Provider")
        connect(List.get(), &TKTVDataList::OnProviderClick, [this](TRowSender ASender, int AProvider) {
          Events.push_back({QStringLiteral("Provider"), ASender, AProvider});
        });
      else ADD_FAILURE() << "no signal " << N.toStdString();
    }
  }
  QStringList EventNames() const {
    QStringList Names;
    for (const TRecordedEvent& E : Events) Names << E.Name;
    return Names;
  }

  // Context object for the connections, as the fixture is no QObject. It and Icons are declared
  // before List and so outlive it.
  QObject Receiver;
  TBitmapContainer Icons;
  std::unique_ptr<TKTVDataList> List;
  std::vector<TRecordedEvent> Events;

private:
  template <typename TSignal, typename TSlot>
  void connect(TKTVDataList* AList, TSignal ASignal, TSlot ASlot) {
    QObject::connect(AList, ASignal, &Receiver, ASlot);
  }
};
