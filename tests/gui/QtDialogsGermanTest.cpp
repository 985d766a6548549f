// What Qt draws itself speaks the program's language: the data module
// installs Qt's German catalogues with the program's language at start, so
// that the purchase confirmation's print dialog, the settings' file picker,
// the standard buttons of message boxes and button boxes and the text
// fields' context menus read German, and Qt's English comes back once the
// data module has gone. Each dialog is opened as the program opens it.

#include "app/KTV.App.QtTranslations.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.OpenFileDialog.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// A text as the dealer reads it: without the accelerator's mark and the
// shortcut column of a menu entry.
QString Plain(QString AText) {
  AText = AText.section(QLatin1Char('\t'), 0, 0);
  AText.remove(QLatin1Char('&'));
  return AText;
}

QStringList Plain(const QStringList& ATexts) {
  QStringList Result;
  for (const QString& T : ATexts) Result << Plain(T);
  return Result;
}

// The texts of the visible buttons and labels of ADialog.
QStringList ButtonTexts(const QWidget& ADialog) {
  QStringList Texts;
  for (const QAbstractButton* B : ADialog.findChildren<QAbstractButton*>())
    if (B->isVisibleTo(&ADialog) && !B->text().isEmpty()) Texts << Plain(B->text());
  return Texts;
}

QStringList LabelTexts(const QWidget& ADialog) {
  QStringList Texts;
  for (const QLabel* L : ADialog.findChildren<QLabel*>())
    if (L->isVisibleTo(&ADialog) && !L->text().isEmpty()) Texts << Plain(L->text());
  return Texts;
}

// What Qt calls the Cancel button: the test's witness of which language
// Qt speaks.
QString QtCancelText() {
  QMessageBox Box;
  Box.setStandardButtons(QMessageBox::Cancel);
  return Plain(Box.button(QMessageBox::Cancel)->text());
}

class QtDialogsGerman : public TMainWindowTest {
protected:
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMainWindowTest::TearDown();
  }
  // The window, signed in.
  void Start() {
    Make();
    ShowSignedIn();
  }
};

TEST_F(QtDialogsGerman, ThePurchaseConfirmationsPrintDialogSpeaksGerman) {
  ASSERT_EQ(QtCancelText(), u"Cancel"_s) << "Qt speaks German before the program set up its language";
  Start();
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->CarLabel = u"BMW 320d Touring"_s;
  TReport* Form = TReport::Open(*W().DefaultStand(), *Ad);
  ASSERT_NE(Form, nullptr);
  auto* Print = Form->findChild<QToolButton*>(u"tbbPrint"_s);
  ASSERT_NE(Print, nullptr);
  ASSERT_TRUE(ServeEventsUntil([&] { return Print->isVisible(); }, 15000));
  Print->click();
  QPrintDialog* Dialog = nullptr;
  ASSERT_TRUE(ServeEventsUntil([&] {
    Dialog = Form->findChild<QPrintDialog*>(u"dlgPrint"_s);
    return Dialog && Dialog->isVisible();
  }, 20000)) << "the print dialog did not open";
  TScreenshot::Save(*Dialog, u"print-dialog-german"_s);
  const QStringList Buttons = ButtonTexts(*Dialog);
  EXPECT_EQ(Dialog->windowTitle(), u"Drucken"_s);
  EXPECT_TRUE(Buttons.contains(u"Drucken"_s)) << Buttons.join(u" | "_s).toStdString();
  EXPECT_TRUE(Buttons.contains(u"Abbrechen"_s)) << Buttons.join(u" | "_s).toStdString();
  for (const QString& English : {u"Print"_s, u"Cancel"_s, u"Options >>"_s})
    EXPECT_FALSE(Buttons.contains(English)) << English.toStdString() << " in " << Buttons.join(u" | "_s).toStdString();
  Dialog->reject();
  EXPECT_TRUE(ServeEventsUntil([&] { return Form->findChild<QPrintDialog*>(u"dlgPrint"_s) == nullptr; }, 15000));
}

TEST_F(QtDialogsGerman, TheSettingsFilePickerSpeaksGerman) {
  Start();
  bool Answered = false;
  IOpenFileDialog::Current().Open(&W(), u"Logo auswählen"_s, HomePath(QString()), u"Bilder (*.png *.jpg)"_s,
                                  [&](const QString&) { Answered = true; });
  QFileDialog* Dialog = nullptr;
  ASSERT_TRUE(ServeEventsUntil([&] {
    for (QFileDialog* D : W().findChildren<QFileDialog*>())
      if (D->isVisible()) Dialog = D;
    return Dialog != nullptr;
  }, 15000)) << "the file picker did not open";
  TScreenshot::Save(*Dialog, u"file-dialog-german"_s);
  const QStringList Buttons = ButtonTexts(*Dialog);
  const QStringList Labels = LabelTexts(*Dialog);
  EXPECT_TRUE(Buttons.contains(u"Öffnen"_s)) << Buttons.join(u" | "_s).toStdString();
  EXPECT_TRUE(Buttons.contains(u"Abbrechen"_s)) << Buttons.join(u" | "_s).toStdString();
  EXPECT_TRUE(Labels.contains(u"Dateiname:"_s)) << Labels.join(u" | "_s).toStdString();
  for (const QString& English : {u"Open"_s, u"Cancel"_s})
    EXPECT_FALSE(Buttons.contains(English)) << English.toStdString() << " in " << Buttons.join(u" | "_s).toStdString();
  EXPECT_FALSE(Labels.contains(u"File name:"_s)) << Labels.join(u" | "_s).toStdString();
  Dialog->reject();
  EXPECT_TRUE(ServeEventsUntil([&] { return Answered; }, 15000));
}

TEST_F(QtDialogsGerman, StandardButtonsAndTheFieldsMenuSpeakGerman) {
  Start();
  const struct {
    QDialogButtonBox::StandardButton Button;
    const char* Text;
  } Cases[] = {{QDialogButtonBox::Ok, "OK"},          {QDialogButtonBox::Cancel, "Abbrechen"},
               {QDialogButtonBox::Yes, "Ja"},         {QDialogButtonBox::No, "Nein"},
               {QDialogButtonBox::Close, "Schließen"}, {QDialogButtonBox::Save, "Speichern"},
               {QDialogButtonBox::Help, "Hilfe"},      {QDialogButtonBox::Discard, "Verwerfen"}};
  QDialogButtonBox Box(&W());
  QMessageBox Message(&W());
  for (const auto& C : Cases) {
    Box.addButton(C.Button);
    Message.addButton(QMessageBox::StandardButton(int(C.Button)));
  }
  for (const auto& C : Cases) {
    EXPECT_EQ(Plain(Box.button(C.Button)->text()), QString::fromUtf8(C.Text)) << C.Text;
    EXPECT_EQ(Plain(Message.button(QMessageBox::StandardButton(int(C.Button)))->text()), QString::fromUtf8(C.Text))
        << C.Text;
  }
  // A text field's context menu, as a right click opens it.
  QLineEdit Field(&W());
  Field.setText(u"Muster Automobile"_s);
  std::unique_ptr<QMenu> Menu(Field.createStandardContextMenu());
  QStringList Entries;
  for (const QAction* A : Menu->actions())
    if (!A->isSeparator()) Entries << Plain(A->text());
  for (const QString& German : {u"Rückgängig"_s, u"Ausschneiden"_s, u"Kopieren"_s, u"Einfügen"_s, u"Alles auswählen"_s})
    EXPECT_TRUE(Entries.contains(German)) << German.toStdString() << " not in " << Entries.join(u" | "_s).toStdString();
}

TEST_F(QtDialogsGerman, QtsEnglishComesBackWithTheDataModuleAndStaysForOtherLanguages) {
  ASSERT_EQ(QtCancelText(), u"Cancel"_s);
  Make();
  EXPECT_EQ(QtCancelText(), u"Abbrechen"_s) << "the data module did not install Qt's German texts";
  FWindow.reset();
  Destroy();
  EXPECT_EQ(QtCancelText(), u"Cancel"_s) << "Qt's German texts outlived the data module";

  // The catalogues a language brings, and none from a folder without them.
  const struct {
    const char* Language;
    QString Folder;
    int Installed;
    const char* Cancel;
  } Cases[] = {{"Deutsch", QString(), int(TQtTranslations::Catalogues().size()), "Abbrechen"},
               {"English", QString(), 0, "Cancel"},
               {"Deutsch", HomePath(u"no-translations"_s), 0, "Cancel"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Language) + " from " + C.Folder.toStdString());
    TQtTranslations Qt;
    EXPECT_EQ(Qt.Install(QString::fromUtf8(C.Language), C.Folder), C.Installed);
    EXPECT_EQ(QtCancelText(), QString::fromUtf8(C.Cancel));
    // Installing again replaces what was installed.
    EXPECT_EQ(Qt.Install(QString::fromUtf8(C.Language), C.Folder), C.Installed);
    Qt.Remove();
    EXPECT_EQ(QtCancelText(), u"Cancel"_s);
  }
}

}  // namespace
