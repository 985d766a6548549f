// A popup of labels worked as a menu (TPopupEntries): the arrow keys, Home
// and End move the current entry over the labels that can be chosen (hidden
// and disabled ones are passed over, the ends wrap round), Return and Enter
// choose the current entry and nothing without one, a click chooses the
// label clicked, and the popup opens and closes without a current entry.
// The marking property the style sheets draw the band by follows the
// current entry. What the screen shows is checked on a real display
// (DarkTypeMenu).

#include "components/KTV.GUI.PopupEntries.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

class PopupEntries : public testing::Test {
protected:
  void SetUp() override {
    Popup = new QFrame(nullptr, Qt::Popup);
    auto* Column = new QVBoxLayout(Popup);
    for (const char* Text : {"PKW", "Anhänger", "LKW", "SZM", "Motorrad"}) {
      auto* Label = new QLabel(QString::fromUtf8(Text), Popup);
      Column->addWidget(Label);
      Labels << Label;
    }
    // Anhänger hidden, LKW disabled: neither can be current.
    Labels[1]->hide();
    Labels[2]->setEnabled(false);
    Entries = new TPopupEntries(*Popup, [this](QLabel* ALabel) { Chosen << ALabel->text(); });
    Popup->show();
  }
  void TearDown() override { delete Popup; }

  QString Current() const { return Entries->Current() ? Entries->Current()->text() : QString(); }
  // The labels the style sheets mark as current.
  QStringList Marked() const {
    QStringList Out;
    for (const QLabel* L : Labels)
      if (L->property(TPopupEntries::CurrentProperty).toBool()) Out << L->text();
    return Out;
  }
  void Key(Qt::Key AKey) { QTest::keyClick(Popup, AKey); }

  QFrame* Popup = nullptr;
  QList<QLabel*> Labels;
  TPopupEntries* Entries = nullptr;
  QStringList Chosen;
};

TEST_F(PopupEntries, TheKeysMoveOverTheEntriesThatCanBeChosenAndWrapRound) {
  EXPECT_EQ(Current(), QString());
  const struct {
    Qt::Key Key;
    const char* Current;
  } Steps[] = {
      {Qt::Key_Down, "PKW"},  {Qt::Key_Down, "SZM"}, {Qt::Key_Down, "Motorrad"}, {Qt::Key_Down, "PKW"},
      {Qt::Key_Up, "Motorrad"}, {Qt::Key_Up, "SZM"}, {Qt::Key_Home, "PKW"},      {Qt::Key_End, "Motorrad"},
  };
  for (const auto& S : Steps) {
    Key(S.Key);
    EXPECT_EQ(Current(), QString::fromUtf8(S.Current)) << S.Key;
    EXPECT_EQ(Marked(), QStringList{QString::fromUtf8(S.Current)}) << S.Key;
  }
  EXPECT_TRUE(Chosen.isEmpty());
}

TEST_F(PopupEntries, TheFirstUpTakesTheLastEntry) {
  Key(Qt::Key_Up);
  EXPECT_EQ(Current(), QStringLiteral("Motorrad"));
}

TEST_F(PopupEntries, ReturnAndEnterChooseTheCurrentEntryAndNothingWithoutOne) {
  Key(Qt::Key_Return);
  EXPECT_TRUE(Chosen.isEmpty());
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  Key(Qt::Key_Enter);
  EXPECT_EQ(Chosen, (QStringList{QStringLiteral("SZM"), QStringLiteral("SZM")}));
}

TEST_F(PopupEntries, AClickChoosesTheLabelClickedButNotADisabledOne) {
  QTest::mouseClick(Labels[2], Qt::LeftButton);
  EXPECT_TRUE(Chosen.isEmpty());
  QTest::mouseClick(Labels[4], Qt::LeftButton);
  EXPECT_EQ(Chosen, QStringList{QStringLiteral("Motorrad")});
  // Another button than the left one chooses nothing.
  QTest::mouseClick(Labels[0], Qt::RightButton);
  EXPECT_EQ(Chosen.size(), 1);
}

TEST_F(PopupEntries, ThePopupOpensAndClosesWithoutACurrentEntry) {
  Key(Qt::Key_Down);
  ASSERT_EQ(Current(), QStringLiteral("PKW"));
  Popup->hide();
  EXPECT_EQ(Current(), QString());
  EXPECT_TRUE(Marked().isEmpty());
  Popup->show();
  EXPECT_EQ(Current(), QString());
}

TEST_F(PopupEntries, ALabelAddedLaterIsAnEntry) {
  auto* Label = new QLabel(QStringLiteral("Wohnwagen"), Popup);
  Popup->layout()->addWidget(Label);
  Label->show();
  Labels << Label;
  Key(Qt::Key_End);
  EXPECT_EQ(Current(), QStringLiteral("Wohnwagen"));
  QTest::mouseClick(Label, Qt::LeftButton);
  EXPECT_EQ(Chosen, QStringList{QStringLiteral("Wohnwagen")});
}

}  // namespace
