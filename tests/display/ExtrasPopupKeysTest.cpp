// The "Extras" popups of the vehicles, parking, parallel-search and
// search-filter panes are worked as menus, as the type popup under "Neu":
// the entry under the pointer is current and carries a band that stands out
// from the popup by 3 : 1, its text by 4.5 : 1 on the band (read from what
// the X server's screen shows); Down and Up move the band; Return runs the
// current entry's command and closes the popup. Light, in the program's
// dark appearance and on KDE Breeze Dark's palette. The popup is opened by a
// click on the pane's "Extras" button through the X server.

#include "ListPaneDisplayTest.h"
#include "EntryBand.h"

#include "gui/KTV.OSX.GUI.Panes.ParallelSearch.h"
#include "gui/uMain.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TExtrasPane {
  const char* Name;
  const char* Button;
  const char* Popup;
  // The commands of the popup's visible entries, top to bottom.
  std::vector<const char*> Actions;
};

const TExtrasPane ExtrasPanes[] = {
    {"vehicles", "tbVehiclesExtras", "popVehiclesExtras", {"acVehiclesSendConfirmation", "acVehiclesDAT"}},
    {"parking", "tbPPExtras", "popPPExtras", {"acParkingPlaceSendConfirmation", "acParkingPlaceDAT"}},
    {"parallel search", "tbPSExtras", "popPSExtras", {"acPSSendConfirmation", "acPSDAT"}},
    {"search filters", "tbMasksExtras", "popSearchMasksExtras", {"acMasksSearchInAssetSearch"}},
};

}  // namespace

class ExtrasPopupKeys : public TListPaneDisplayTest {
protected:
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    TListPaneDisplayTest::TearDown();
  }

  // The pane shown with one row selected, so that "Extras" can be used.
  void Prepare(const TExtrasPane& APane) {
    const std::string Name = APane.Name;
    if (Name == "vehicles" || Name == "parking") {
      const TPaneBar& Bar = PaneBars[Name == "vehicles" ? 0 : 1];
      ShowPane(Bar);
      Fill(Bar, 1);
      Cars(Bar.Group).SetItemIndex(0);
    } else if (Name == "parallel search") {
      W().SetCurrentTab(tParallelSearch);
      std::unique_ptr<TDataEntry> Ad = NewDataEntry(sePKW);
      Ad->IntID = u"r%1-hit"_s.arg(FRound);
      Ad->CarLabel = u"Fahrzeug"_s;
      Ad->Marketplace = mpMobile;
      L(lgParallSearch, 0)->AddDataEntry(std::move(Ad), dmParallel, true);
      W().ParallelSearchPane().ShowHitsCount(u"1 Fahrzeuge gefunden"_s);
      L(lgParallSearch, 0)->SetItemIndex(0);
    } else {
      TKFZSearchEntry S;
      S.SetName(u"Gespeichert"_s);
      S.CarLabel = u"BMW"_s;
      S.ConstructionYearFrom = S.ConstructionYearTo = u"beliebig"_s;
      int ID = 0;
      ASSERT_TRUE(Db().AddSearchEntry(S, ID));
      W().DoReloadMasks(0);
      W().MasksClick();
      W().SearchMasksOnButtonClick(W().MaskButton(0));
      L(lgMasks, 0)->SetItemIndex(0);
    }
    Settle();
  }

  QRect PopupRect(QFrame* APopup) { return ScreenRect(APopup); }
  // The popup's visible labels, top to bottom.
  static QList<QLabel*> Entries(QFrame* APopup) {
    QList<QLabel*> Labels;
    for (int I = 0; I < APopup->layout()->count(); ++I)
      if (auto* L = qobject_cast<QLabel*>(APopup->layout()->itemAt(I)->widget()); L && !L->isHidden()) Labels << L;
    return Labels;
  }
  // AEntry carries the band, and no other entry one.
  void ExpectCurrent(QFrame* APopup, int AEntry, const std::string& AWhere) {
    using namespace EntryBand;
    const QList<QLabel*> Labels = Entries(APopup);
    ASSERT_LT(AEntry, Labels.size());
    TEntryLook L;
    ServeEventsUntil(
        [&] {
          QApplication::sync();
          L = Look(PopupRect(APopup), ScreenRect(Labels.at(AEntry)));
          return L.Good();
        },
        DrawnMs);
    QImage Shot;
    L = Look(PopupRect(APopup), ScreenRect(Labels.at(AEntry)), &Shot);
    TScreenshot::Save(Shot, QString::fromStdString("extras-" + AWhere).replace(u' ', u'-'));
    EXPECT_GE(L.BandRatio, BandAgainstList) << AWhere << ": " << L.Text();
    EXPECT_GE(L.TextRatio, TextAgainstBand) << AWhere << ": " << L.Text();
    for (int Other = 0; Other < Labels.size(); ++Other) {
      if (Other == AEntry) continue;
      const TEntryLook O = Look(PopupRect(APopup), ScreenRect(Labels.at(Other)));
      EXPECT_LT(O.BandRatio, BandAgainstList) << AWhere << ": entry " << Other << " is marked too: " << O.Text();
    }
    ++Checked;
  }

  int Checked = 0;
};

TEST_F(ExtrasPopupKeys, PointerAndArrowsMarkTheCurrentEntryAndReturnRunsItsCommand) {
  int Expected = 0;
  for (const TAppearance& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Start(A);
    for (const TExtrasPane& P : ExtrasPanes) {
      SCOPED_TRACE(P.Name);
      const std::string Where = std::string(A.Name) + " " + P.Name;
      Prepare(P);
      auto* Button = Named<QToolButton>(P.Button);
      auto* Popup = Named<QFrame>(P.Popup);
      ASSERT_NE(Button, nullptr);
      ASSERT_NE(Popup, nullptr);
      ASSERT_TRUE(ServeEventsUntil([&] { return Button->isEnabled() && Button->isVisible(); }, SettleMs))
          << Where << ": \"Extras\" cannot be used";
      Click(Button);
      ASSERT_TRUE(ServeEventsUntil([&] { return QApplication::activePopupWidget() == Popup; }, SettleMs))
          << Where << ": the click on \"Extras\" opened no popup";
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup));
      const QList<QLabel*> Labels = Entries(Popup);
      ASSERT_EQ(Labels.size(), qsizetype(P.Actions.size())) << Where;

      // The pointer onto the last entry makes it current.
      const int Last = int(Labels.size()) - 1;
      ASSERT_TRUE(XTestInput::MoveTo(ScreenRect(Labels.at(Last)).center()));
      ExpectCurrent(Popup, Last, Where + " hovered");
      // Up and Down move the band (round at the ends).
      ASSERT_TRUE(XTestInput::Key(EntryBand::KeyUp));
      const int Up = (Last + int(Labels.size()) - 1) % int(Labels.size());
      ExpectCurrent(Popup, Up, Where + " Up");
      ASSERT_TRUE(XTestInput::Key(EntryBand::KeyDown));
      ExpectCurrent(Popup, Last, Where + " Down");
      ASSERT_TRUE(XTestInput::Key(EntryBand::KeyUp));
      ExpectCurrent(Popup, Up, Where + " Up again");
      Expected += 4;

      // Return runs the current entry's command, once, and the popup goes.
      std::map<std::string, int> Runs;
      std::vector<QMetaObject::Connection> Connections;
      for (const char* Name : P.Actions)
        Connections.push_back(QObject::connect(Named<QAction>(Name), &QAction::triggered,
                                               [&Runs, Name] { ++Runs[Name]; }));
      // The search in the parallel search asks before it drops the hits
      // found there; the dealer keeps them.
      if (std::string(P.Name) == "search filters" && L(lgParallSearch, 0)->Items().Count() > 0)
        Dialogs.QueueAnswer(TDialogButton::No);
      ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Return));
      ServeEventsUntil([&] { return !Runs.empty(); }, SettleMs);
      Settle();
      for (auto& C : Connections) QObject::disconnect(C);
      EXPECT_EQ(Runs[P.Actions.at(size_t(Up))], 1) << Where << ": Return did not run " << P.Actions.at(size_t(Up));
      int All = 0;
      for (const auto& [Name, Count] : Runs) All += Count;
      EXPECT_EQ(All, 1) << Where << ": Return ran more than the current entry's command";
      EXPECT_FALSE(Popup->isVisible()) << Where;
      W().CloseAllSheets();
      Settle();
    }
  }
  EXPECT_EQ(Checked, Expected);
}
