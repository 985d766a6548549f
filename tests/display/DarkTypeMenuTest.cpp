// The type popup of "Neu" in the search-filter pane is worked as a menu in
// every appearance (light, the program's dark one, and the dark one on KDE
// Breeze Dark's palette). It is opened by a click through the X server on
// "Neu"; the arrow keys move the current entry (the first Up from none
// takes the last entry, Down goes round from the last to the first), the
// pointer moved onto an entry makes that one current, and what the screen
// shows (the X server's root window) must mark the current entry, and only
// that one, with a band 3 : 1 against the popup and text 4.5 : 1 on it.
// Return then opens the New mask of the current entry's vehicle type.

#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "EntryBand.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <iterator>

using namespace Qt::Literals::StringLiterals;
using namespace EntryBand;

class DarkTypeMenu : public TEntryBandWindowTest {
protected:
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    TEntryBandWindowTest::TearDown();
  }

  QRect PopupRect() {
    QFrame* Popup = W().MasksPane().popMasksNew();
    return {Popup->mapToGlobal(QPoint(0, 0)), Popup->size()};
  }
  std::function<QRect()> EntryRect(int AType) {
    return [this, AType] {
      QLabel* Label = W().MasksPane().NewLabel(AType);
      return QRect(Label->mapToGlobal(QPoint(0, 0)), Label->size());
    };
  }
  // AType's entry carries the band of the current entry, and no other
  // entry carries one: the band has moved, not been added.
  void ExpectCurrent(int AType, const std::string& AWhere) {
    ExpectBand([this] { return PopupRect(); }, EntryRect(AType), AWhere);
    for (int Other = 0; Other < SearchableEntryTypeCount; ++Other) {
      if (Other == AType) continue;
      const TEntryLook L = Look(PopupRect(), EntryRect(Other)());
      EXPECT_LT(L.BandRatio, BandAgainstList) << AWhere << ": entry " << Other << " is marked too: " << L.Text();
    }
  }
};

TEST_F(DarkTypeMenu, PointerAndArrowKeysMarkTheCurrentTypeAndReturnOpensItsMask) {
  // Per appearance, the entry the pointer rests on; two Down keys later
  // Return opens the type two entries below it.
  const int Hovered[] = {0, 2, 5};
  static_assert(std::size(Hovered) == std::size(Appearances));
  for (size_t I = 0; I < std::size(Appearances); ++I) {
    const TAppearance& A = Appearances[I];
    SCOPED_TRACE(A.Name);
    const std::string Name = std::string(A.Name) + " type menu";
    Start(A.Dark, A.Breeze);
    // Signed in: the start-up's end unlocks the window.
    W().UnlockWindow();
    W().MasksClick();
    TSearchMasksPane& Pane = W().MasksPane();
    auto* NewButton = W().findChild<QToolButton*>(u"tbMasksNew"_s);
    ASSERT_NE(NewButton, nullptr);
    ASSERT_TRUE(ServeEventsUntil([&] { return NewButton->isVisible() && !NewButton->visibleRegion().isEmpty(); },
                                 SettleMs));
    QFrame* Popup = Pane.popMasksNew();
    ASSERT_TRUE(XTestInput::Click(NewButton));
    ASSERT_TRUE(ServeEventsUntil([&] { return QApplication::activePopupWidget() == Popup; }, SettleMs))
        << "the click on \"Neu\" opened no type popup";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup));

    // Opened by the pointer, the popup has no current entry yet: the first
    // Up takes the last one, Down goes round to the first and on.
    ASSERT_TRUE(XTestInput::Key(KeyUp));
    ExpectCurrent(SearchableEntryTypeCount - 1, Name + " Up from none");
    ASSERT_TRUE(XTestInput::Key(KeyDown));
    ExpectCurrent(0, Name + " Down round to the first");
    ASSERT_TRUE(XTestInput::Key(KeyDown));
    ExpectCurrent(1, Name + " Down");

    // The pointer onto an entry makes it current.
    const int Type = Hovered[I];
    ASSERT_TRUE(XTestInput::MoveTo(EntryRect(Type)().center()));
    ExpectCurrent(Type, Name + " hovered entry");
    // The keys go on from there; Return opens that type's New mask.
    ASSERT_TRUE(XTestInput::Key(KeyDown));
    ASSERT_TRUE(XTestInput::Key(KeyDown));
    const int Chosen = Type + 2;
    ExpectCurrent(Chosen, Name + " Down from the hovered entry");
    TScreenshot::Save(GrabScreen(PopupRect()), QString::fromStdString("type-menu-" + std::string(A.Name)));
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Return));
    const char* Class = TMaskFormAccess::NewMaskClass(TSearchEntryType(Chosen));
    TStandEntry* E = nullptr;
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return (E = W().DefaultStand()->Find(Class)) && E->Widget() && E->Widget()->isVisible(); }, SettleMs))
        << "Return on entry " << Chosen << " did not open " << Class;
    EXPECT_FALSE(Popup->isVisible());
    for (int Other = 0; Other < SearchableEntryTypeCount; ++Other) {
      if (Other != Chosen) {
        EXPECT_EQ(EntriesOf(TMaskFormAccess::NewMaskClass(TSearchEntryType(Other))), 0) << Other;
      }
    }
  }
  EXPECT_EQ(Checked, 3 * 5);
}
