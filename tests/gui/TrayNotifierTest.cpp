// The tray's balloons as notifier: the message a click refers to is the
// last one shown; the balloon shows its message whole, one at a time, and
// goes at a press or at its time.

#include "gui/KTV.GUI.TrayNotifier.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

TEST(TrayNotifier, AClickReportsTheLastIdentifierShown) {
  TTrayNotifier Notifier;
  QStringList Clicked;
  Notifier.SetOnClicked([&](const QString& AIdentifier) { Clicked << AIdentifier; });

  // Before any message a click has nothing to report.
  emit Notifier.Tray()->messageClicked();
  EXPECT_TRUE(Clicked.isEmpty());

  Notifier.Notify(QStringLiteral("0=4711"), QStringLiteral("eins"));
  Notifier.Notify(QStringLiteral("7=12"), QStringLiteral("zwei"));
  emit Notifier.Tray()->messageClicked();
  EXPECT_EQ(Clicked, QStringList{QStringLiteral("7=12")});

  Notifier.SetOnClicked({});
  emit Notifier.Tray()->messageClicked();
  EXPECT_EQ(Clicked.size(), 1);
}

}  // namespace

namespace {

QList<TTrayBalloon*> ShownBalloons() {
  QList<TTrayBalloon*> Shown;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* B = qobject_cast<TTrayBalloon*>(W); B && B->isVisible()) Shown << B;
  return Shown;
}

// The balloon shows the whole message, emoji as they are, in the screen;
// a new message takes the place of the one shown; a press on the balloon
// reports the last message and closes it, and so does its time.
TEST(TrayNotifier, ABalloonShowsTheMessageAndAPressOnItReportsIt) {
  TTrayNotifier Notifier;
  QStringList Clicked;
  Notifier.SetOnClicked([&](const QString& AIdentifier) { Clicked << AIdentifier; });
  const QString Long = QStringLiteral("🚗 Golf 👨‍👩‍👧 👍🏽 🇩🇪 1️⃣ Hand ✨ Scheckheft 🔥🔥🔥 TÜV neu 💰 ").repeated(8) +
                       QStringLiteral("EZ: 05/2015 125.000 km - Preis: 12.345 EUR");
  Notifier.Notify(QStringLiteral("0=1"), QStringLiteral("eins"));
  Notifier.Notify(QStringLiteral("0=2"), Long);
  QApplication::processEvents();
  const QList<TTrayBalloon*> Shown = ShownBalloons();
  ASSERT_EQ(Shown.size(), 1) << "one balloon at a time";
  TTrayBalloon* Balloon = Shown.first();
  EXPECT_EQ(Balloon, Notifier.Balloon());
  EXPECT_EQ(Balloon->Text(), Long);
  EXPECT_EQ(Balloon->accessibleName(), Long);
  // Wrapped to a third of the screen, several lines high, on the screen.
  const QRect Screen = Balloon->screen()->availableGeometry();
  EXPECT_LE(Balloon->width(), Screen.width() / 3 + 1);
  EXPECT_GT(Balloon->height(), 3 * Balloon->fontMetrics().height());
  EXPECT_TRUE(Screen.contains(Balloon->frameGeometry())) << Balloon->x() << "," << Balloon->y();
  // Ink on every line of its text: the whole message is drawn.
  const QImage Picture = Balloon->grab().toImage();
  int InkRows = 0;
  for (int Y = 10; Y < Picture.height() - 10; ++Y) {
    bool Ink = false;
    for (int X = 10; X < Picture.width() - 10 && !Ink; ++X) Ink = qGray(Picture.pixel(X, Y)) < 128;
    InkRows += Ink;
  }
  EXPECT_GT(InkRows, Picture.height() / 3);

  QTest::mousePress(Balloon, Qt::LeftButton, Qt::NoModifier, Balloon->rect().center());
  EXPECT_EQ(Clicked, QStringList{QStringLiteral("0=2")});
  QApplication::processEvents();
  EXPECT_TRUE(ShownBalloons().isEmpty()) << "the press closes the balloon";

  // Its time ends it.
  auto* Timed = new TTrayBalloon(QStringLiteral("drei"), QRect(), 50);
  Timed->show();
  QPointer<TTrayBalloon> Watch(Timed);
  EXPECT_TRUE(ServeEventsUntil([&] { return !Watch || !Watch->isVisible(); }, 5000));
  EXPECT_EQ(Clicked.size(), 1);
}

}  // namespace
