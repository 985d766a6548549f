// The settings dialog's "Reporting" page is filled by keyboard as its two
// columns read: Tab from "Firma" goes down the left column (the address),
// then down the right one (the numbers). The dialog is opened by a click on
// the main tool bar's button, the page by a click on its tool bar item, the
// first field by a click, and every text is typed through the X server,
// Tab between the fields; each field holds the text meant for its label,
// and once the dialog is closed the stored settings hold them too.

#include "EntryBand.h"

#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "storage/KTV.Data.Properties.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int SettleMs = EntryBand::SettleMs;

// The company fields in the order the page shows them, column by column,
// each with its label, a text for it and where the settings keep it.
struct TField {
  const char* Name;
  const char* Label;
  const char* Text;
  QString TProperties::*Stored;
};
const TField ColumnOrder[] = {
    {"peCompany", "Firma", "Muster Automobile GmbH", &TProperties::Company},
    {"peName", "Name", "Mustermann", &TProperties::Name},
    {"pePrename", "Vorname", "Erika", &TProperties::Surname},
    {"peStreet", "Strasse", "Hauptstr. 12", &TProperties::Street},
    {"pePostalcode", "PLZ", "50667", &TProperties::Postalcode},
    {"peCity", "Ort", "Koeln", &TProperties::City},
    {"peMail", "E-Mail", "info@muster-auto.de", &TProperties::EMail},
    {"peTaxNumber", "Steuernummer", "215/5000/1234", &TProperties::TaxNumber},
    {"peUStId", "USt-IdNr.", "DE123456789", &TProperties::UStID},
    {"peRegister", "Handelsregister", "HRB 4711", &TProperties::ComRegister},
    {"peMobile", "Mobil", "0171 2345678", &TProperties::Mobile},
    {"peTelephone", "Telefon", "0221 123456", &TProperties::Telephone},
    {"peTelefax", "Telefax", "0221 123457", &TProperties::Telefax},
    {"peWebsite", "Webseite", "www.muster-auto.de", &TProperties::Website},
};

}  // namespace

class ReportTabOrder : public TEntryBandWindowTest {
protected:
  void SetUp() override {
    TEntryBandWindowTest::SetUp();
    TfrProperties::SetAnimationLength(0);
  }
  void TearDown() override {
    if (TfrProperties* Settings = TfrProperties::Current()) Settings->done(QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TEntryBandWindowTest::TearDown();
    TfrProperties::SetAnimationLength(300);
  }

  // AControl clicked through the X server at its centre once it stands still there.
  void ClickOn(const QWidget* AControl) {
    ASSERT_NE(AControl, nullptr);
    QPoint At, Before;
    testing::AssertionResult On = testing::AssertionFailure();
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          On = XTestInput::PointOn(AControl, Before);
          if (!On) return false;
          ServeEventsFor(60);
          On = XTestInput::PointOn(AControl, At);
          return On && At == Before;
        },
        SettleMs))
        << On.message();
    ASSERT_TRUE(XTestInput::ClickAt(At));
  }

  // The settings dialog on its "Reporting" page, both opened by clicks.
  TfrProperties* OpenReportPage() {
    QToolButton* Button = nullptr;
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->defaultAction() && B->defaultAction()->objectName() == u"acShowProperties"_s && B->isVisible()) Button = B;
    EXPECT_NE(Button, nullptr);
    ClickOn(Button);
    TfrProperties* Settings = nullptr;
    EXPECT_TRUE(ServeEventsUntil([&] { return (Settings = TfrProperties::Current()) && Settings->isVisible(); }, SettleMs));
    if (!Settings || !QTest::qWaitForWindowExposed(Settings)) return nullptr;
    QAction* Page = Settings->ntMain()->actions().value(TfrProperties::tiReporting);
    EXPECT_NE(Page, nullptr);
    if (!Page) return nullptr;
    ClickOn(Settings->ntMain()->widgetForAction(Page));
    EXPECT_TRUE(ServeEventsUntil(
        [&] { return Page->isChecked() && Settings->Ctl<QLineEdit>("peCompany")->isVisible() && Settings->height() > 300; },
        SettleMs));
    return Settings;
  }
};

TEST_F(ReportTabOrder, TabFromFirmaGoesDownEachColumnAndATypedRunFillsEachField) {
  Start(false, false);
  QPointer<TfrProperties> Settings = OpenReportPage();
  ASSERT_NE(Settings, nullptr);
  for (const TField& F : ColumnOrder) Settings->Ctl<QLineEdit>(F.Name)->clear();
  auto* First = Settings->Ctl<QLineEdit>(ColumnOrder[0].Name);
  ClickOn(First);
  ASSERT_TRUE(ServeEventsUntil([&] { return QApplication::focusWidget() == First; }, SettleMs))
      << "a click on \"Firma\" does not give it the keyboard";

  // Typed field by field, Tab between them: the keyboard goes down the
  // left column, then down the right one.
  QStringList Met{QString::fromLatin1(ColumnOrder[0].Name)};
  for (size_t I = 0; I < std::size(ColumnOrder); ++I) {
    const TField& F = ColumnOrder[I];
    auto* Field = Settings->Ctl<QLineEdit>(F.Name);
    ASSERT_TRUE(XTestInput::TypeInto(Field, QString::fromUtf8(F.Text))) << F.Label;
    EXPECT_TRUE(ServeEventsUntil([&] { return Field->text() == QString::fromUtf8(F.Text); }, SettleMs))
        << F.Label << " holds \"" << Field->text().toStdString() << "\"";
    if (I + 1 == std::size(ColumnOrder)) break;
    QWidget* Before = QApplication::focusWidget();
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Tab));
    ASSERT_TRUE(ServeEventsUntil([&] { return QApplication::focusWidget() != Before; }, SettleMs)) << "after " << F.Label;
    Met << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : u"<none>"_s);
  }
  QStringList Expected;
  for (const TField& F : ColumnOrder) Expected << QString::fromLatin1(F.Name);
  EXPECT_EQ(Met, Expected) << "Tab from \"Firma\" met the fields in this order";
  for (const TField& F : ColumnOrder)
    EXPECT_EQ(Settings->Ctl<QLineEdit>(F.Name)->text(), QString::fromUtf8(F.Text)) << F.Label;
  // One more Tab leaves the company data for the pictures' first control.
  ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Tab));
  EXPECT_TRUE(ServeEventsUntil(
      [&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"pchkUseLogo"_s; },
      SettleMs))
      << "after \"Webseite\" the keyboard is on "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "<none>");

  // Closing the dialog (Escape) stores what was typed.
  ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
  ASSERT_TRUE(ServeEventsUntil([&] { return TfrProperties::Current() == nullptr; }, SettleMs)) << "Escape leaves the settings open";
  TProperties Stored;
  DM().PropertiesHandling()->GetProperties(Stored, true);
  for (const TField& F : ColumnOrder) EXPECT_EQ(Stored.*F.Stored, QString::fromUtf8(F.Text)) << F.Label;
  const TProperties& Current = DM().CurrentProperties();
  for (const TField& F : ColumnOrder) EXPECT_EQ(Current.*F.Stored, QString::fromUtf8(F.Text)) << F.Label << " (read again)";
}
