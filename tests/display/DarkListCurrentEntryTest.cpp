// The current and the hovered entry of the program's drop-downs, of a menu
// and of a list stand out in every appearance: the band that marks the
// entry reaches 3 : 1 against the list around it, the entry's text 4.5 : 1
// against the band. The drop-downs are the car mask's "Marke" and the
// settings dialog's "Land", "Ton abspielen" and "Standardansicht
// Fahrzeuge"; each is opened by a click through the X server, the current
// entry moved with the arrow keys and the pointer moved onto another entry,
// as a dealer does; what the screen shows (the X server's root window) is
// read. Light, the program's dark appearance, and the dark appearance on a
// desktop's dark palette (KDE Breeze Dark).

#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "EntryBand.h"
#include "Screenshot.h"
#include "XTestInput.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace EntryBand;

class DarkListCurrentEntry : public TEntryBandWindowTest {
protected:
  void SetUp() override {
    TEntryBandWindowTest::SetUp();
    TfrProperties::SetAnimationLength(0);
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    delete FSettings.data();
    TfrProperties::SetAnimationLength(300);
    TEntryBandWindowTest::TearDown();
  }

  void Start(bool ADark, bool ABreeze) {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    delete FSettings.data();
    TEntryBandWindowTest::Start(ADark, ABreeze);
  }

  // ACombo opened by a click on its arrow, its current entry moved down
  // with the arrow key twice, then the pointer onto the first entry.
  void CheckDropDown(QComboBox* ACombo, const std::string& AWhere) {
    ASSERT_NE(ACombo, nullptr) << AWhere;
    ASSERT_GE(ACombo->count(), 3) << AWhere;
    ASSERT_TRUE(ServeEventsUntil([&] { return ACombo->isVisible() && !ACombo->visibleRegion().isEmpty(); }, SettleMs));
    ACombo->setCurrentIndex(0);
    ASSERT_TRUE(XTestInput::Click(ACombo, Qt::LeftButton, QPoint(ACombo->width() - 8, ACombo->height() / 2)))
        << AWhere;
    QAbstractItemView* View = ACombo->view();
    ASSERT_TRUE(ServeEventsUntil([&] { return View->isVisible() && QApplication::activePopupWidget(); }, SettleMs))
        << AWhere << ": the drop-down did not open";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View->window()));
    const auto ListRect = [View] { return QRect(View->viewport()->mapToGlobal(QPoint(0, 0)), View->viewport()->size()); };
    const auto EntryRect = [View](int ARow) {
      return [View, ARow] {
        const QRect R = View->visualRect(View->model()->index(ARow, 0));
        return QRect(View->viewport()->mapToGlobal(R.topLeft()), R.size());
      };
    };
    for (int Step = 1; Step <= 2; ++Step) {
      ASSERT_TRUE(XTestInput::Key(KeyDown));
      ASSERT_TRUE(ServeEventsUntil([&] { return View->currentIndex().row() == Step; }, SettleMs))
          << AWhere << ": the arrow key did not move the current entry";
      ExpectBand(ListRect, EntryRect(Step), AWhere + " current entry " + std::to_string(Step));
    }
    // The pointer still rests where it clicked the box's arrow, which can
    // lie over the first entry (the list opens over the box): it moves onto
    // the entry a quarter of the way in from its left, away from there, so
    // that the pointer really moves.
    const QRect First = EntryRect(0)();
    ASSERT_TRUE(XTestInput::MoveTo(QPoint(First.left() + First.width() / 4, First.center().y())));
    ASSERT_TRUE(ServeEventsUntil([&] { return View->currentIndex().row() == 0; }, SettleMs))
        << AWhere << ": the entry under the pointer did not become current";
    ExpectBand(ListRect, EntryRect(0), AWhere + " hovered entry");
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
    ASSERT_TRUE(ServeEventsUntil([&] { return !View->isVisible(); }, SettleMs));
  }

  QPointer<TfrProperties> FSettings;
};

TEST_F(DarkListCurrentEntry, TheMasksAndTheSettingsDropDownsMarkTheirCurrentAndHoveredEntry) {
  for (const auto& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Start(A.Dark, A.Breeze);
    const int Before = Checked;
    // The car mask's "Marke", in the window as the New popup opens it.
    W().MasksClick();
    W().MasksPane().acMasksNew()->trigger();
    QTest::mouseClick(W().MasksPane().NewLabel(0), Qt::LeftButton);
    TStandEntry* E = nullptr;
    ASSERT_TRUE(ServeEventsUntil([&] { return (E = W().DefaultStand()->Find("TKFZNewMask")) && E->Widget(); }, SettleMs));
    QWidget* Form = E->Widget();
    ASSERT_TRUE(ServeEventsUntil([Form] { return !Form->parentWidget()->findChild<QPropertyAnimation*>(); }, SettleMs));
    CheckDropDown(Form->findChild<QComboBox*>(u"pecboCarlabel"_s), std::string(A.Name) + " Marke");

    // The settings dialog as the menu opens it.
    W().acShowPropertiesExecute();
    ASSERT_TRUE(ServeEventsUntil([&] { return (FSettings = TfrProperties::Current()) && FSettings->isVisible(); }, SettleMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FSettings));
    const struct {
      TfrProperties::TPage Page;
      const char* Combo;
      const char* Label;
    } Combos[] = {{TfrProperties::tiGeneral, "cboLocationCountry", "Land"},
                  {TfrProperties::tiViewSettings, "pcboSoundMode", "Ton abspielen"},
                  {TfrProperties::tiViewSettings, "pcboCarsDefaultView", "Standardansicht"}};
    for (const auto& C : Combos) {
      FSettings->SelectPage(C.Page);
      auto* Combo = FSettings->Ctl<QComboBox>(C.Combo);
      ASSERT_NE(Combo, nullptr) << C.Combo;
      // "Land" has two entries: a third one for the second arrow key.
      if (Combo->count() < 3) Combo->addItem(u"Österreich"_s);
      CheckDropDown(Combo, std::string(A.Name) + " " + C.Label);
    }
    delete FSettings.data();
    EXPECT_EQ(Checked - Before, 4 * 3) << A.Name;
  }
}

TEST_F(DarkListCurrentEntry, AMenuAndAListMarkTheirCurrentAndHoveredEntry) {
  for (const auto& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Start(A.Dark, A.Breeze);
    // A menu of the window, as the program builds it, with its entries.
    QMenu Menu(&W());
    for (const QString& T : {u"Öffnen"_s, u"Anrufen"_s, u"Parken"_s, u"Löschen"_s}) Menu.addAction(T);
    Menu.popup(W().mapToGlobal(QPoint(200, 200)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    const auto MenuRect = [&Menu] { return QRect(Menu.mapToGlobal(QPoint(0, 0)), Menu.size()); };
    const auto ActionRect = [&Menu](int AAt) {
      return [&Menu, AAt] {
        const QRect R = Menu.actionGeometry(Menu.actions().at(AAt));
        return QRect(Menu.mapToGlobal(R.topLeft()), R.size());
      };
    };
    for (int Step = 0; Step < 2; ++Step) {
      ASSERT_TRUE(XTestInput::Key(KeyDown));
      ASSERT_TRUE(ServeEventsUntil([&] { return Menu.activeAction() == Menu.actions().at(Step); }, SettleMs))
          << "the arrow key did not move the menu's current entry";
      ExpectBand(MenuRect, ActionRect(Step), std::string(A.Name) + " menu current entry " + std::to_string(Step));
    }
    ASSERT_TRUE(XTestInput::MoveTo(ActionRect(3)().center()));
    ASSERT_TRUE(ServeEventsUntil([&] { return Menu.activeAction() == Menu.actions().at(3); }, SettleMs));
    ExpectBand(MenuRect, ActionRect(3), std::string(A.Name) + " menu hovered entry");
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
    ASSERT_TRUE(ServeEventsUntil([&] { return !Menu.isVisible(); }, SettleMs));

    // A list in a dialog of the window: an entry clicked, the arrow key
    // moves on from it, the pointer rests on another one.
    QDialog Dialog(&W());
    auto* List = new QListWidget(&Dialog);
    (new QVBoxLayout(&Dialog))->addWidget(List);
    List->addItems({u"Audi"_s, u"BMW"_s, u"Lada"_s, u"Opel"_s, u"Volvo"_s});
    Dialog.resize(300, 200);
    Dialog.move(W().mapToGlobal(QPoint(300, 150)));
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    const auto ListRect = [List] { return QRect(List->viewport()->mapToGlobal(QPoint(0, 0)), List->viewport()->size()); };
    const auto ItemRect = [List](int ARow) {
      return [List, ARow] {
        const QRect R = List->visualItemRect(List->item(ARow));
        return QRect(List->viewport()->mapToGlobal(R.topLeft()), R.size());
      };
    };
    ASSERT_TRUE(XTestInput::Click(List->viewport(), Qt::LeftButton, List->visualItemRect(List->item(1)).center()));
    ASSERT_TRUE(ServeEventsUntil([&] { return List->currentRow() == 1; }, SettleMs));
    ASSERT_TRUE(XTestInput::Key(KeyDown));
    ASSERT_TRUE(ServeEventsUntil([&] { return List->currentRow() == 2; }, SettleMs))
        << "the arrow key did not move the list's current entry";
    // The pointer off the list while the current entry is read.
    ASSERT_TRUE(XTestInput::MoveTo(Dialog.mapToGlobal(QPoint(2, 2))));
    ExpectBand(ListRect, ItemRect(2), std::string(A.Name) + " list current entry");
    ASSERT_TRUE(XTestInput::MoveTo(ItemRect(4)().center()));
    ExpectBand(ListRect, ItemRect(4), std::string(A.Name) + " list hovered entry");
  }
  EXPECT_EQ(Checked, 3 * 5);
}
