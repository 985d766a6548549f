// The lists of the program's drop-downs show every entry whole, light and
// dark (the program's dark appearance, and on KDE Breeze Dark's palette):
// the settings dialog's "Land" ("Anderes Land"), "Ton abspielen",
// "E-Mail-Benachrichtigung", "Zeige Neuinserate und Aktualisierungen" and
// the Metal2 mode, and the postal-code dialog's "Land". Each is opened by a
// click through the X server; on what the screen shows (the X server's root
// window), each entry's text must be as wide as the same text drawn in the
// same font and colours, and end inside its entry, short of its right edge.

#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "EntryBand.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace EntryBand;
using namespace ControlPixels;

namespace {

// A pixel of text stands out from the entry's band by this much.
constexpr double InkAgainstBand = 2.0;
// What the entry's text may lose to the rendering (one column of a faint
// edge); a letter cut at the list's edge loses more.
constexpr int InkTolerance = 1;
// The columns of band between the text's end and the list's right edge.
constexpr int RightGap = 2;

// The first and last column inside ARect of AImage holding a pixel that
// stands out from ABand; Left > Right when there is none.
struct TInk {
  int Left = 1, Right = 0;
  int Width() const { return Right - Left + 1; }
};
TInk InkOf(const QImage& AImage, const QRect& ARect, QRgb ABand) {
  TInk Ink{ARect.right() + 1, ARect.left() - 1};
  const QRect R = ARect.intersected(AImage.rect());
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X)
      if (Contrast(AImage.pixel(X, Y) | 0xFF000000u, ABand) >= InkAgainstBand) {
        Ink.Left = std::min(Ink.Left, X);
        Ink.Right = std::max(Ink.Right, X);
      }
  return Ink;
}

// The ink of AText drawn whole in AFont, AColor on ABand.
TInk WholeInk(const QString& AText, const QFont& AFont, QRgb AColor, QRgb ABand) {
  const QFontMetrics Metrics(AFont);
  QImage Image(Metrics.horizontalAdvance(AText) + 40, Metrics.height() + 20, QImage::Format_RGB32);
  Image.fill(ABand);
  {
    QPainter P(&Image);
    P.setFont(AFont);
    P.setPen(QColor::fromRgb(AColor));
    P.drawText(20, 10 + Metrics.ascent(), AText);
  }
  return InkOf(Image, Image.rect(), ABand);
}

}  // namespace

class DropDownEntriesWhole : public TEntryBandWindowTest {
protected:
  void SetUp() override {
    TEntryBandWindowTest::SetUp();
    TfrProperties::SetAnimationLength(0);
    TSelectPLZ::SetAnimationLength(0);
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    Close();
    TfrProperties::SetAnimationLength(300);
    TSelectPLZ::SetAnimationLength(200);
    TEntryBandWindowTest::TearDown();
  }
  void Close() {
    delete FSettings.data();
    delete FPostalCode.data();
  }

  // ACombo opened by a click on its arrow; every entry the list shows is
  // drawn whole. AEntry, the longest, must be among them.
  void CheckWhole(QComboBox* ACombo, const QString& AEntry, const std::string& AWhere) {
    ASSERT_NE(ACombo, nullptr) << AWhere;
    const int Long = ACombo->findText(AEntry);
    ASSERT_GE(Long, 0) << AWhere << ": no entry " << AEntry.toStdString();
    ASSERT_TRUE(ServeEventsUntil([&] { return ACombo->isVisible() && !ACombo->visibleRegion().isEmpty(); }, SettleMs))
        << AWhere;
    // The check mark of the current entry stays out of the long entry's row.
    const int Before = ACombo->currentIndex();
    ACombo->setCurrentIndex(Long == 0 ? 1 : 0);
    ASSERT_TRUE(XTestInput::Click(ACombo, Qt::LeftButton, QPoint(ACombo->width() - 8, ACombo->height() / 2)))
        << AWhere;
    QAbstractItemView* View = ACombo->view();
    ASSERT_TRUE(ServeEventsUntil([&] { return View->isVisible() && QApplication::activePopupWidget(); }, SettleMs))
        << AWhere << ": the drop-down did not open";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View->window()));
    // The pointer off the list, so that no entry is hovered.
    ASSERT_TRUE(XTestInput::MoveTo(QPoint(1590, 990)));
    ASSERT_TRUE(ServePostedSoFar());
    QApplication::sync();
    const QRect List(View->viewport()->mapToGlobal(QPoint(0, 0)), View->viewport()->size());
    const QImage Shot = GrabScreen(List);
    TScreenshot::Save(Shot, QString::fromStdString("dropdown-" + AWhere).replace(u' ', u'-'));
    int Seen = 0;
    bool LongSeen = false;
    for (int Row = 0; Row < ACombo->count(); ++Row) {
      // The entry's row across the list (an entry wider than the list
      // reaches past it).
      const QRect Across = View->visualRect(View->model()->index(Row, ACombo->modelColumn()));
      if (Across.top() < 0 || Across.bottom() >= List.height()) continue;
      ++Seen;
      LongSeen = LongSeen || Row == Long;
      const QString Text = ACombo->itemText(Row);
      const std::string Where = AWhere + " \"" + Text.toStdString() + "\"";
      const QRgb Band = Dominant(Shot, QRect(0, Across.top(), List.width(), Across.height()).adjusted(1, 1, -1, -1));
      // The entry is as wide as its band (the current entry's band may end
      // short of the list's edges), read along its top line, above the text.
      int Left = List.width(), Right = -1;
      for (int X = 0; X < List.width(); ++X)
        if ((Shot.pixel(X, Across.top() + 1) | 0xFF000000u) == Band) {
          Left = std::min(Left, X);
          Right = X;
        }
      ASSERT_LT(Left, Right) << Where << ": no band along the entry";
      const QRect Entry(Left, Across.top(), Right - Left + 1, Across.height());
      QRgb Color = Band;
      for (int Y = Entry.top(); Y <= Entry.bottom(); ++Y)
        for (int X = Entry.left(); X <= Entry.right(); ++X)
          if (Contrast(Shot.pixel(X, Y) | 0xFF000000u, Band) > Contrast(Color, Band)) Color = Shot.pixel(X, Y) | 0xFF000000u;
      const TInk Shown = InkOf(Shot, Entry, Band);
      const TInk Whole = WholeInk(Text, ACombo->font(), Color, Band);
      ASSERT_GT(Whole.Width(), 0) << Where;
      EXPECT_GE(Shown.Width(), Whole.Width() - InkTolerance)
          << Where << ": the text is drawn " << Shown.Width() << " px wide, whole it is " << Whole.Width() << " px";
      EXPECT_LE(Shown.Right, Entry.right() - RightGap)
          << Where << ": the text reaches the entry's right edge (" << Shown.Right << " of " << Entry.right() << " px)";
    }
    EXPECT_TRUE(LongSeen) << AWhere;
    EXPECT_GE(Seen, 2) << AWhere;
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
    ASSERT_TRUE(ServeEventsUntil([&] { return !View->isVisible(); }, SettleMs));
    ACombo->setCurrentIndex(Before);
    ++Checked;
  }

  QPointer<TfrProperties> FSettings;
  QPointer<TSelectPLZ> FPostalCode;
};

TEST_F(DropDownEntriesWhole, TheSettingsAndThePostalCodeDropDownsShowTheirLongestEntryWhole) {
  const struct {
    TfrProperties::TPage Page;
    const char* Combo;
    const char* Entry;
  } Settings[] = {
      {TfrProperties::tiGeneral, "cboLocationCountry", "Anderes Land"},
      {TfrProperties::tiViewSettings, "pcboSoundMode", "Nur Fahrzeuge"},
      {TfrProperties::tiNotifications, "cboMailNotificationInterval", "Alle 60 Minuten"},
      {TfrProperties::tiMisc, "pcboCarViewAge", "Zeige Neuinserate und Aktualisierungen"},
      {TfrProperties::tiMisc, "cboMetal2Mode", "Geschwindigkeit"},
  };
  for (const TAppearance& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Close();
    Start(A.Dark, A.Breeze);
    const int Before = Checked;
    W().acShowPropertiesExecute();
    ASSERT_TRUE(ServeEventsUntil([&] { return (FSettings = TfrProperties::Current()) && FSettings->isVisible(); }, SettleMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FSettings));
    for (const auto& C : Settings) {
      FSettings->SelectPage(C.Page);
      CheckWhole(FSettings->Ctl<QComboBox>(C.Combo), QString::fromUtf8(C.Entry),
                 std::string(A.Name) + " settings " + C.Combo);
    }
    delete FSettings.data();

    // The postal-code dialog over the window.
    TSelectPLZ::DoSelect([](const TSelectPLZResult&) {}, &W());
    ASSERT_TRUE(ServeEventsUntil([&] { return (FPostalCode = TSelectPLZ::Current()) && FPostalCode->isVisible(); }, SettleMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPostalCode));
    CheckWhole(FPostalCode->findChild<QComboBox*>(u"cboLocationCountry"_s), u"Anderes Land"_s,
               std::string(A.Name) + " postal code cboLocationCountry");
    delete FPostalCode.data();
    EXPECT_EQ(Checked - Before, int(std::size(Settings)) + 1);
  }
}
