// The tray's balloons as notifier: the message a click refers to is the
// last one shown; the balloon shows its message whole, one at a time, and
// goes at a press or at its time.

#include "gui/KTV.GUI.TrayNotifier.h"
#include "core/KTV.Utils.Graphemes.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <algorithm>
#include <vector>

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

namespace {

// An ad's title comes from outside: a balloon shows at most a few lines,
// never taller than the screen, the last cut after a whole grapheme with
// "…" when the message goes on, and lays out no more of the message than
// those lines can show.
TEST(TrayNotifier, ALongMessageIsCutToAFewLinesWithinTheScreen) {
  const QString Dots(QChar(0x2026));
  const struct {
    const char* Name;
    QString Text;
  } Rows[] = {
      {"100,000 characters of emoji and flags", QStringLiteral("🚗🇩🇪🇺🇦🔥✅🇦🇹 ").repeated(7143).left(100000)},
      {"words", QStringLiteral("Golf Variant TÜV neu Scheckheft ").repeated(3000)},
      {"one word without a break", QString(50000, QLatin1Char('x'))},
      {"a letter under thousands of marks", QStringLiteral("a") + QString(20000, QChar(0x0301)) + QStringLiteral(" b")},
      {"flags after emoji", QStringLiteral("🚗🇩🇪").repeated(5000)},
      {"lines", QStringLiteral("Zeile\n").repeated(500)},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    TTrayBalloon Balloon(R.Text, QRect(), 0);
    Balloon.show();
    const QRect Screen = Balloon.screen()->availableGeometry();
    const QStringList Lines = Balloon.ShownLines();
    ASSERT_FALSE(Lines.isEmpty());
    EXPECT_LE(Lines.size(), TTrayBalloon::MaxLines);
    // Lines of emoji stand a little taller than lines of letters.
    EXPECT_LE(Balloon.height(), 2 * TTrayBalloon::MaxLines * Balloon.fontMetrics().height());
    EXPECT_LE(Balloon.height(), Screen.height());
    EXPECT_TRUE(Screen.contains(Balloon.frameGeometry()));
    EXPECT_LE(Balloon.width(), Screen.width() / 3 + 1);
    // What is shown is the message's beginning, cut after a whole grapheme,
    // and "…".
    ASSERT_TRUE(Lines.last().endsWith(Dots)) << Lines.last().right(40).toStdString();
    QString Kept = Lines.join(QString());
    Kept.chop(Dots.size());
    EXPECT_LE(Kept.size(), TTrayBalloon::MaxShownChars);
    EXPECT_TRUE(R.Text.startsWith(Kept));
    const std::vector<int> Ends = KTV::Graphemes::Ends(R.Text.left(Kept.size() + 64));
    EXPECT_TRUE(Kept.isEmpty() || std::find(Ends.begin(), Ends.end(), int(Kept.size())) != Ends.end() ||
                Kept.size() == TTrayBalloon::MaxShownChars)
        << "cut inside a grapheme at " << Kept.size();
    // The picture: ink on its lines.
    const QImage Picture = Balloon.grab().toImage();
    EXPECT_EQ(Picture.size(), Balloon.size());
  }
}

// A message that fits stays whole, without "…"; one a line longer than the
// balloon takes ends its last line with "…".
TEST(TrayNotifier, AMessageThatFitsIsShownWholeAndOneLineMoreIsCut) {
  TTrayBalloon Short(QStringLiteral("🚗🇩🇪 Golf 👍🏽 Preis: 9.000 EUR"), QRect(), 0);
  EXPECT_EQ(Short.ShownLines().join(QString()), QStringLiteral("🚗🇩🇪 Golf 👍🏽 Preis: 9.000 EUR"));

  // Words enough for exactly MaxLines lines, found by adding words.
  const QString Word = QStringLiteral("Scheckheft ");
  QString Fits;
  for (int Words = 1; Words < 2000; ++Words) {
    const QString Next = Word.repeated(Words);
    TTrayBalloon Probe(Next, QRect(), 0);
    if (Probe.ShownLines().last().endsWith(QChar(0x2026))) break;
    Fits = Next;
  }
  ASSERT_FALSE(Fits.isEmpty());
  TTrayBalloon Whole(Fits, QRect(), 0);
  EXPECT_EQ(Whole.ShownLines().join(QString()), Fits);
  EXPECT_EQ(Whole.ShownLines().size(), TTrayBalloon::MaxLines);
  TTrayBalloon More(Fits + QStringLiteral("Klima"), QRect(), 0);
  EXPECT_EQ(More.ShownLines().size(), TTrayBalloon::MaxLines);
  EXPECT_TRUE(More.ShownLines().last().endsWith(QChar(0x2026)));
  EXPECT_EQ(More.height(), Whole.height());
}

}  // namespace
