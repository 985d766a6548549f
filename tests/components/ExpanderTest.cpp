// The side menu's collapsible group: its badge shows exactly while the text
// is not empty, ShowBadge is set and the group is closed; its header icon
// follows the state; only opening reports OnExpandChange.

#include "Screenshot.h"
#include "components/ktvexpender.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// The pictures are compared through toImage(), pixel for pixel, so a plain fill of a different
// colour is enough to tell the two header icons apart.
QPixmap Swatch(QColor AColor) {
  QPixmap P(20, 20);
  P.fill(AColor);
  return P;
}

// GoogleTest builds a new fixture for each test, so Ex starts closed and no badge value or open
// state carries over from one test to the next.
class Expander : public ::testing::Test {
protected:
  void SetUp() override {
    Ex.SetText(QStringLiteral("Fahrzeuge"));
    Ex.SetIconActive(Swatch(Qt::green));
    Ex.SetIconInactive(Swatch(Qt::gray));
  }
  // Visibility and text are checked apart because they can differ: a hidden badge keeps its "4" on
  // an open group, while the value 0 hides it and empties the text too.
  void ExpectBadge(bool AShown, const QString& AText, const char* AWhat) {
    EXPECT_EQ(Ex.BadgeShown(), AShown) << AWhat;
    EXPECT_EQ(Ex.Badge()->text(), AText) << AWhat;
  }
  TKTVExpander Ex;
};

TEST_F(Expander, BadgeFollowsValueShowBadgeAndState) {
  ASSERT_FALSE(Ex.IsExpanded());
  Ex.SetBadgeValue(3);
  ExpectBadge(true, QStringLiteral("3"), "3 on a closed group");
  EXPECT_TRUE(Ex.ShowBadge());
  Ex.SetIsExpanded(true);
  ExpectBadge(true, QStringLiteral("3"), "opening alone keeps the badge");
  // Closed again first, so that the value 0 alone, and not the open state, accounts for the hidden
  // badge below.
  Ex.SetIsExpanded(false);
  Ex.SetBadgeValue(0);
  ExpectBadge(false, QString(), "0 hides and empties");
  // The value drives the flag as well: 3 had set ShowBadge, 0 clears it, and raising the value to
  // 1 shows the badge again without a call of SetShowBadge.
  EXPECT_FALSE(Ex.ShowBadge());
  Ex.IncBadgeValue(1);
  ExpectBadge(true, QStringLiteral("1"), "IncBadgeValue(1) after 0");
  EXPECT_EQ(Ex.BadgeValue(), 1);
  Ex.SetBadgeValue(-4);
  ExpectBadge(false, QString(), "a negative value clears like 0");
}

TEST_F(Expander, DecBadgeValStopsAtZero) {
  // 2 - 5 would be -3 and is held at 0, which hides the badge; 7 - 2 leaves 5 and keeps it. The
  // cases share one Ex, so each begins by setting its own start value.
  struct {
    int Start, Dec, Value;
    bool Shown;
  } const Cases[] = {{2, 5, 0, false}, {7, 2, 5, true}, {3, 3, 0, false}, {0, 1, 0, false}};
  for (const auto& C : Cases) {
    Ex.SetBadgeValue(C.Start);
    Ex.DecBadgeVal(C.Dec);
    EXPECT_EQ(Ex.BadgeValue(), C.Value) << C.Start << " - " << C.Dec;
    EXPECT_EQ(Ex.BadgeShown(), C.Shown) << C.Start << " - " << C.Dec;
  }
}

TEST_F(Expander, ShowBadgeOnAnOpenGroupKeepsItHidden) {
  Ex.SetBadgeValue(4);
  // Opening alone leaves the badge shown (see the first test), so here it is the SetShowBadge
  // calls made while the group is open that must leave it hidden.
  Ex.SetIsExpanded(true);
  Ex.SetShowBadge(false);
  ExpectBadge(false, QStringLiteral("4"), "cleared on the open group");
  Ex.SetShowBadge(true);
  ExpectBadge(false, QStringLiteral("4"), "set on the open group");
  Ex.SetIsExpanded(false);
  // The check comes after both the closing and this second call, so it does not tell which of the
  // two brings the badge back.
  Ex.SetShowBadge(true);
  ExpectBadge(true, QStringLiteral("4"), "set again once closed");
}

TEST_F(Expander, IconsFollowTheStateAndOnlyOpeningReports) {
  QSignalSpy Opened(&Ex, &TKTVExpander::OnExpandChange);
  EXPECT_EQ(Ex.ShownIcon().toImage(), Swatch(Qt::gray).toImage());
  Ex.SetIsExpanded(true);
  EXPECT_EQ(Ex.ShownIcon().toImage(), Swatch(Qt::green).toImage());
  ASSERT_EQ(Opened.count(), 1);
  EXPECT_EQ(Opened.at(0).at(0).value<TKTVExpander*>(), &Ex);
  Ex.SetIsExpanded(true);
  EXPECT_EQ(Opened.count(), 1) << "no change, no report";
  Ex.SetIsExpanded(false);
  EXPECT_EQ(Ex.ShownIcon().toImage(), Swatch(Qt::gray).toImage());
  EXPECT_EQ(Opened.count(), 1) << "closing reports nothing";
}

TEST_F(Expander, IconsAreCopies) {
  QPixmap Active = Swatch(Qt::green);
  Ex.SetIconActive(Active);
  // fill() detaches the shared pixmap data and reddens only the local Active. An expander that
  // kept a pointer to the caller's pixmap would show red once opened.
  Active.fill(Qt::red);
  Ex.SetIsExpanded(true);
  EXPECT_EQ(Ex.ShownIcon().toImage(), Swatch(Qt::green).toImage());
}

TEST_F(Expander, HeaderClickTogglesAndTheHeightFollows) {
  Ex.SetExpandedHeight(120);
  for (int I = 0; I < 3; ++I) Ex.ContentLayout()->addWidget(new QLabel(QStringLiteral("PKW")));
  QSignalSpy Clicked(&Ex, &TKTVExpander::HeaderClicked);
  EXPECT_EQ(Ex.height(), TKTVExpander::HeaderHeight);
  QWidget* Header = Ex.findChild<QWidget*>(QStringLiteral("header"));
  ASSERT_NE(Header, nullptr);
  // Only a release is sent, without a press, so the header must toggle on the release. sendEvent
  // delivers at once and does not take the event over, which lets the same object serve for both
  // clicks.
  QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(Header, &Release);
  EXPECT_TRUE(Ex.IsExpanded());
  EXPECT_EQ(Ex.height(), 120);
  EXPECT_EQ(Clicked.count(), 1);
  QCoreApplication::sendEvent(Header, &Release);
  EXPECT_FALSE(Ex.IsExpanded());
  EXPECT_EQ(Ex.height(), TKTVExpander::HeaderHeight);
}

TEST_F(Expander, ScreenshotClosedWithBadgeAndOpen) {
  QWidget Menu;
  Menu.setFixedWidth(193);
  auto* Column = new QVBoxLayout(&Menu);
  auto* Closed = new TKTVExpander(&Menu);
  Closed->SetText(QStringLiteral("Fahrzeuge"));
  Closed->SetIconInactive(Swatch(Qt::gray));
  Closed->SetBadgeValue(12);
  auto* Open = new TKTVExpander(&Menu);
  Open->SetText(QStringLiteral("Parkplatz"));
  Open->SetIconActive(Swatch(Qt::darkGreen));
  Open->SetExpandedHeight(90);
  Open->ContentLayout()->addWidget(new QLabel(QStringLiteral("PKW")));
  Open->ContentLayout()->addWidget(new QLabel(QStringLiteral("Anhänger")));
  Open->SetIsExpanded(true);
  Column->addWidget(Closed);
  Column->addWidget(Open);
  Column->addStretch();
  Menu.resize(193, 160);
  Menu.show();
  // Measured after show(), when the layouts have given the badge its size; it must leave some room
  // around the digits.
  EXPECT_GT(Closed->Badge()->width(), Closed->Badge()->fontMetrics().horizontalAdvance(QStringLiteral("12")));
  EXPECT_FALSE(TScreenshot::Save(Menu).isEmpty());
}

}  // namespace
