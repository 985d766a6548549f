// A combo box's list opens as wide as its widest entry (TDropDownWidth),
// whether the style shows the list as a menu over the box or as a list
// below it with a scroll bar, and stays on the screen: a list that would
// leave it on the right moves left, one wider than the screen takes the
// screen's width. What the screen shows is checked on a real display
// (DropDownEntriesWhole).

#include "components/KTV.GUI.DropDownWidth.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {

class DropDownWidth : public testing::Test {
protected:
  void SetUp() override {
    TDropDownWidth::Install();
    // Once is enough: a second filter would widen twice.
    TDropDownWidth::Install();
    ASSERT_EQ(qApp->findChildren<TDropDownWidth*>().size(), 1);
  }
  void TearDown() override {
    if (Combo) Combo->hidePopup();
    delete Box;
  }

  // A box of AWidth at AX on the screen with AEntries; its list shown as a
  // list below it with a scroll bar when AAsList.
  QComboBox& Make(int AX, int AWidth, const QStringList& AEntries, bool AAsList) {
    Box = new QWidget;
    Combo = new QComboBox(Box);
    if (AAsList) Combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    Combo->addItems(AEntries);
    Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo->setGeometry(0, 0, AWidth, 24);
    Box->setGeometry(AX, 100, AWidth, 24);
    Box->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Box));
    return *Combo;
  }
  QWidget& Open() {
    Combo->showPopup();
    QWidget* List = Combo->view()->window();
    EXPECT_TRUE(List->isVisible());
    return *List;
  }
  static int Widest(const QComboBox& ACombo) {
    int W = 0;
    for (int I = 0; I < ACombo.count(); ++I)
      W = std::max(W, QFontMetrics(ACombo.font()).horizontalAdvance(ACombo.itemText(I)));
    return W;
  }

  QWidget* Box = nullptr;
  QComboBox* Combo = nullptr;
};

TEST_F(DropDownWidth, AMenuListTakesTheWidthItsEntriesNeed) {
  QComboBox& C = Make(50, 60, {QStringLiteral("Deutschland"), QStringLiteral("Anderes Land")}, false);
  const int Needed = TDropDownWidth::NeededViewWidth(C);
  EXPECT_GT(Needed, Widest(C));
  Open();
  EXPECT_GE(C.view()->width(), Needed);
  // Opened again, it stays so.
  C.hidePopup();
  Open();
  EXPECT_GE(C.view()->width(), Needed);
}

TEST_F(DropDownWidth, AScrollingListMakesRoomForItsScrollBar) {
  QStringList Entries;
  for (int I = 0; I < 30; ++I) Entries << QStringLiteral("Zeige Neuinserate und Aktualisierungen %1").arg(I);
  QComboBox& C = Make(50, 80, Entries, true);
  ASSERT_GT(C.count(), C.maxVisibleItems());
  Open();
  const QScrollBar* Bar = C.view()->verticalScrollBar();
  ASSERT_TRUE(Bar->isVisible());
  EXPECT_GE(C.view()->viewport()->width(), Widest(C)) << "the scroll bar covers the entries' ends";
}

TEST_F(DropDownWidth, AWideListStaysOnTheScreen) {
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Near the right edge: the list moves left.
  QComboBox& C = Make(Screen.right() - 70, 60, {QStringLiteral("Zeige Neuinserate und Aktualisierungen")}, false);
  QWidget& List = Open();
  EXPECT_GE(C.view()->width(), TDropDownWidth::NeededViewWidth(C));
  EXPECT_LE(List.geometry().right(), Screen.right());
  EXPECT_GE(List.geometry().left(), Screen.left());
  C.hidePopup();
  delete Box;
  // Wider than the screen: the screen's width.
  Make(10, 60, {QString(400, QLatin1Char('W'))}, false);
  QWidget& Wide = Open();
  EXPECT_EQ(Wide.width(), Screen.width());
  EXPECT_EQ(Wide.geometry().left(), Screen.left());
}

}  // namespace
