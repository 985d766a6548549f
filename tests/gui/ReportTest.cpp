// The purchase confirmation: the page as PDF (read back with pdftotext and
// pdfimages), the edit panel and its write-back into the form's copy of the
// ad, the print dialog, closing, and pictures of both states.

#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.ReportData.h"
#include "app/KTV.App.ReportPrintService.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "core/KTV.VehicleTypes.h"
#include "../app/ReportTestSupport.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"
#include "StandInPrintService.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// One word of `pdftotext -bbox`, in millimetres from the page's top-left corner.
struct TWord {
  // The word as the page shows it: PdfWords turns the HTML entities of the tool's output back into
  // characters first, so tests can compare it with plain text.
  QString Text;
  // The edges of the word's box. Y grows downwards, so YMin is the top edge and YMax the bottom
  // one. The order of the fields matters, as PdfWords fills the struct by position.
  double XMin, YMin, XMax, YMax;
};

// Runs a command line tool to its end and returns its standard output as UTF-8. The call blocks
// for up to 30 seconds and serves no events meanwhile. On a failure the test is marked as failed
// and the result is empty, so callers go on with empty text instead of stopping.
QString Run(const QString& AProgram, const QStringList& AArguments) {
  QProcess P;
  P.start(AProgram, AArguments);
  // waitForFinished is also false when the program could not be started, so a missing tool ends
  // here just as a timeout or a non-zero exit code does.
  if (!P.waitForFinished(30000) || P.exitCode() != 0) {
    ADD_FAILURE() << AProgram.toStdString() << " failed: " << P.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(P.readAllStandardOutput());
}

// The text of a PDF, whitespace normalised to single blanks.
QString PdfText(const QString& AFile) {
  // The trailing "-" makes pdftotext write to standard output, where Run picks it up. Without line
  // breaks in the result, a sentence that wraps on the page can still be found with one
  // contains().
  return Run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), AFile, QStringLiteral("-")})
      .simplified();
}

// Reads the word boxes with a regular expression instead of an XML parser. Words come in the order
// the tool lists them, and a failed run gives an empty list.
std::vector<TWord> PdfWords(const QString& AFile) {
  const QString Html = Run(QStringLiteral("pdftotext"),
                           {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), AFile,
                            QStringLiteral("-")});
  // The groups are xMin, yMin, xMax, yMax and the text, in that order. The text group may stop at
  // the next "<" because a "<" within a word arrives as an entity. Being static, the pattern is
  // compiled once for all calls.
  static const QRegularExpression Word(QStringLiteral(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re"));
  std::vector<TWord> Words;
  // PDF units are points, 72 to the inch of 25.4 mm. An A4 page of about 595 points thus comes out
  // as 595 * 25.4 / 72 = 209.9 mm wide.
  constexpr double MMPerPoint = 25.4 / 72;
  for (auto It = Word.globalMatch(Html); It.hasNext();) {
    const auto M = It.next();
    QString Text = M.captured(5);
    Text.replace(QLatin1String("&amp;"), QLatin1String("&")).replace(QLatin1String("&lt;"), QLatin1String("<"));
    Text.replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&quot;"), QLatin1String("\""));
    Words.push_back({Text, M.captured(1).toDouble() * MMPerPoint, M.captured(2).toDouble() * MMPerPoint,
                     M.captured(3).toDouble() * MMPerPoint, M.captured(4).toDouble() * MMPerPoint});
  }
  return Words;
}

// Gives the first word that matches exactly, punctuation included ("Preis:", "hingewiesen,"), or
// null. The pointer leads into AWords, so the vector must outlive it and stay unchanged; a
// temporary must not be passed.
const TWord* FindWord(const std::vector<TWord>& AWords, const QString& AText) {
  for (const TWord& W : AWords)
    if (W.Text == AText) return &W;
  return nullptr;
}

// The words on the line of AWord, to its right within its column (the
// template's columns of labels lie 80 mm apart).
QStringList RightOf(const std::vector<TWord>& AWords, const TWord& AWord) {
  // For a label starting at 10 mm, words starting before 85 mm count, which leaves out the next
  // column of labels at 90 mm. Tops may differ by less than 1.5 mm, so a value in a slightly
  // different font still counts as the same line. The result keeps the order of AWords.
  QStringList Result;
  for (const TWord& W : AWords)
    if (W.XMin > AWord.XMax && W.XMin < AWord.XMin + 75 && std::abs(W.YMin - AWord.YMin) < 1.5) Result << W.Text;
  return Result;
}

// Counts the pictures in a PDF from the tool's table: three lines mean one picture, two lines
// none. A failed run gives -2, which equals neither of the counts the tests expect.
int PdfImages(const QString& AFile) {
  // Two header lines, then one line per image.
  const QStringList Lines = Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), AFile})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return int(Lines.size()) - 2;
}

class ReportTest : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    // The language file is written before a test calls Start, so the texts exist when the window
    // is made. The arg() belongs to the last literal alone and fills %1 with the message number of
    // the question; the "%s" in message 120 is no place marker for arg() and stays.
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() +
                   QStringLiteral("\n120=%s Fahrzeuge in der Liste\n%1=").arg(KTVMsg::ApplyReportChanges) + Question() +
                   QStringLiteral("\n"))
                      .toUtf8());
  }
  // The text the tests look for in the dialog. SetUp writes the same string into the language
  // file, so a match shows that the form took the question from there.
  static QString Question() { return QStringLiteral("Sollen Ihre Änderungen übernommen werden?"); }

  // The window, signed in, with the dealer's data in the settings.
  void Start(bool ADark = false) {
    // The order counts: the window has to exist before it can be shown signed in, and the buyer's
    // data goes into the properties before a test opens a form.
    Make(ADark);
    ShowSignedIn();
    FillReportBuyer(DM().CurrentPropertiesRef(), QString());
  }

  // An ad of AType as the lists hold it.
  static std::unique_ptr<TDataEntry> Ad(TSearchEntryType AType) {
    // The price is a number while the mileage is text with its dot, so the page shows "12500" but
    // "85.000". The description carries markup on purpose: one test checks that the tags are
    // printed literally.
    const nlohmann::json J = {{"carlabel", "BMW 320d Touring"},
                              {"costs", 12500},
                              {"build", "Kombi"},
                              {"yoc", "03/2019"},
                              {"kilometer", "85.000"},
                              {"fuel", "Diesel"},
                              {"marketplace", 1},
                              {"postalcode", "80331"},
                              {"city", "München"},
                              {"desc", "Scheckheftgepflegt, <b>Nichtraucher</b>"}};
    auto Entry = ReportAdFromJson(AType, J);
    // The seller's block is not part of the JSON form.
    Entry->Address = QStringLiteral("Peter Verkäufer\nWeg 2");
    // Two numbers, because they are treated differently: the first gets the country prefix and is
    // printed, the second keeps its form and is left off the page.
    Entry->Telephone = QStringList{QStringLiteral("0171 1234567"), QStringLiteral("0172 7654321")};
    return Entry;
  }

  // Opens the form on the window's stand and serves the event loop once, so that work posted by
  // the opening can run before the test looks. The form works on its own copy of the ad, fEntry.
  // While a report is shown, another call gives that same form, so a test has to close it before
  // opening a different ad.
  TReport& Open(TDataEntry& AEntry) {
    TReport* Form = TReport::Open(*W().DefaultStand(), AEntry);
    EXPECT_NE(Form, nullptr);
    QCoreApplication::processEvents();
    return *Form;
  }

  // Looks a widget up by object name and type, at any depth below the form. The result is null,
  // and the test marked as failed, when the name is unknown or the widget is of another type.
  template <typename T>
  static T* Child(TReport& AForm, const char* AName) {
    T* W = AForm.findChild<T*>(QLatin1String(AName));
    EXPECT_NE(W, nullptr) << AName;
    return W;
  }
  static void Click(TReport& AForm, const char* AButton) {
    QToolButton* B = Child<QToolButton>(AForm, AButton);
    // click() on a hidden button would still fire its signal, so visibility is checked first. For
    // a form that was not shown the check fails; such tests call the form's action methods
    // directly.
    ASSERT_TRUE(B->isVisible()) << AButton;
    B->click();
  }
  // Queues AAnswers, runs AAct, which shows that many dialogs, and serves
  // the loop until every answer has arrived.
  void Answering(std::initializer_list<TDialogButton> AAnswers, const std::function<void()>& AAct) {
    const int Before = int(Dialogs.Shown().size());
    // The answers are queued before AAct runs, since a dialog may open within the click itself.
    // They are used in the order given.
    for (const TDialogButton A : AAnswers) Dialogs.QueueAnswer(A);
    AAct();
    // An ASSERT in a helper leaves the helper, not the test, so the calling test still runs its
    // own checks after a timeout here.
    ASSERT_TRUE(ServeEventsUntil([&] { return Dialogs.PendingAnswers() == 0; }, 20000));
    ASSERT_TRUE(ServePostedSoFar());  // the last answer has arrived
    // A little more time, so that a dialog nobody expected also shows up in the count below. With
    // two answers queued, exactly two new dialogs must have been shown.
    ServeEventsFor(20);
    ASSERT_EQ(int(Dialogs.Shown().size()), Before + int(AAnswers.size()));
  }
  // Writes the form's current page below the test's home directory and returns the path. A second
  // call with the same name writes to the same file, so a test that needs both documents passes
  // another name. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  QString Pdf(TReport& AForm, const QString& AName = QStringLiteral("report.pdf")) {
    const QString File = HomePath(AName);
    EXPECT_TRUE(AForm.SaveAsPdf(File));
    return File;
  }
};

using ReportPdf = ReportTest;
using ReportEdit = ReportTest;

TEST_F(ReportPdf, CarShowsBuyerSellerAndVehicleAtTheirPlaces) {
  Start();
  auto Source = Ad(sePKW);
  TReport& Form = Open(*Source);
  const QString File = Pdf(Form);
  const QString Text = PdfText(File);
  // Besides the fixed wording, the list covers derived values: "+49 171 1234567" comes from the
  // ad's "0171 1234567", "12500 EURO" from the numeric price, and "80331 München" from two
  // separate fields.
  for (const char* Expected :
       {"Kaufbestätigung", "Steuernummer: 12/345/67890", "UStID:", "+49 171 1234567", "12500 EURO",
        "Der Verkäufer wird darauf hingewiesen, dass mit der Bestätigung ein wirksamer Kaufvertrag abgeschlossen wird.",
        "(§§433, 434 f., 439, 440 BGB).", "Unterschrift Verkäufer", "Unterschrift Käufer", "Max Muster",
        "BMW 320d Touring", "Kombi", "85.000", "Diesel", "03/2019", "80331 München",
        // Markup of the seller's text is shown as it stands.
        "<b>Nichtraucher</b>"})
    EXPECT_TRUE(Text.contains(QString::fromUtf8(Expected))) << Expected << "\n" << Text.toStdString();
  EXPECT_FALSE(Text.contains(QStringLiteral("0172"))) << "the second number";

  const auto Words = PdfWords(File);
  const TWord* Heading = FindWord(Words, QStringLiteral("Kaufbestätigung"));
  ASSERT_NE(Heading, nullptr);
  // Positions are in millimetres from the edge of the paper, with 2 mm of play for the font's own
  // spacing.
  EXPECT_NEAR(Heading->YMin, 113, 2);
  EXPECT_NEAR(Heading->XMin, 10, 2);
  // The notice lies below the vehicle box (113 + 110 mm below the margin).
  const TWord* Notice = FindWord(Words, QStringLiteral("hingewiesen,"));
  ASSERT_NE(Notice, nullptr);
  EXPECT_GT(Notice->YMin, 10 + 113 + 110);
  // With the margin of 10 mm the notice has to start between 233 and 254 mm from the top of the
  // page, so it can neither run into the vehicle box nor slip far down.
  EXPECT_LT(Notice->YMin, 10 + 227 + 17);
  // The price and its currency on one line, right of the label.
  const TWord* Price = FindWord(Words, QStringLiteral("Preis:"));
  ASSERT_NE(Price, nullptr);
  // Just the first two words are compared, so further words on the same line would not matter.
  // Their order shows that the currency follows the amount.
  EXPECT_EQ(RightOf(Words, *Price).mid(0, 2), (QStringList{QStringLiteral("12500"), QStringLiteral("EURO")}));
  EXPECT_NEAR(Price->YMin, 10 + 137, 2);
}

TEST_F(ReportPdf, TrailerLeavesTheFieldsItDoesNotHaveEmpty) {
  Start();
  for (const TSearchEntryType Type : {seTumbril, seTrailer, sePKW}) {
    SCOPED_TRACE(VehicleTypeInfos[Type].EnumName);
    auto Source = Ad(Type);
    TReport Form;
    // The form is filled by hand instead of through TReport::Open: an empty entry of the ad's own
    // class, a copy of its values, then UM_INIT. Each round gets a form of its own this way, with
    // no stand that hands out one already shown.
    Form.fEntry = Source->NewOfSameClass();
    Form.fEntry->Assign(Source.get());
    Form.UM_INIT();
    const auto Words = PdfWords(Pdf(Form));
    const bool Car = Type == sePKW;
    for (const char* Label : {"KM-Stand:", "Kraftstoff:", "Aufbau:"}) {
      const TWord* W = FindWord(Words, QString::fromUtf8(Label));
      ASSERT_NE(W, nullptr) << Label;
      // Works in both directions: for the car the three values must be there, for the two trailers
      // they must be missing. Without the car's round, a lookup that finds nothing at all would
      // pass.
      EXPECT_EQ(RightOf(Words, *W).isEmpty(), !Car) << Label << ": " << RightOf(Words, *W).join(' ').toStdString();
    }
    const TWord* Year = FindWord(Words, QStringLiteral("Erstzulassung:"));
    ASSERT_NE(Year, nullptr);
    // The year exists for all three types, which shows that a trailer's page is still filled and
    // only the fields it lacks are blank.
    EXPECT_EQ(RightOf(Words, *Year), QStringList{QStringLiteral("03/2019")});
  }
}

TEST_F(ReportPdf, LogoFileGivesAPictureWhenItExists) {
  Start();
  const QString Logo = HomePath(QStringLiteral("logo.png"));
  QImage Picture(160, 100, QImage::Format_RGB32);
  Picture.fill(QColor(0x1C, 0x4E, 0x80));
  ASSERT_TRUE(Picture.save(Logo));
  for (const bool Exists : {true, false}) {
    // The missing file is not created anywhere in the test. The switch below is set to the
    // opposite of the file's existence, so a form that went by the switch would fail both rounds.
    DM().CurrentPropertiesRef().ReportLogoFile = Exists ? Logo : HomePath(QStringLiteral("missing.png"));
    // The switch of the settings does not matter: the file does.
    DM().CurrentPropertiesRef().UseReportLogo = !Exists;
    auto Source = Ad(sePKW);
    TReport Form;
    Form.fEntry = Source->NewOfSameClass();
    Form.fEntry->Assign(Source.get());
    Form.UM_INIT();
    EXPECT_EQ(PdfImages(Pdf(Form)), Exists ? 1 : 0) << Exists;
  }
}

TEST_F(ReportPdf, LongDescriptionStaysInItsBox) {
  Start();
  auto Source = Ad(sePKW);
  QStringList Lines;
  // The number is joined to the word, so each line gives one word starting with "Zeile" that can
  // be counted by itself.
  for (int I = 1; I <= 60; ++I) Lines << QStringLiteral("Zeile%1 mit Text").arg(I);
  Source->Description = Lines.join(QLatin1Char('\n'));
  TReport& Form = Open(*Source);
  const auto Words = PdfWords(Pdf(Form));
  int Shown = 0;
  for (const TWord& W : Words)
    if (W.Text.startsWith(QLatin1String("Zeile"))) {
      ++Shown;
      // The lower edge of the description box is at 10 + 159 + 29 = 198 mm, with half a millimetre
      // for rounding. Text that ran over would hit what lies below.
      EXPECT_LE(W.YMax, 10 + 159 + 29 + 0.5) << W.Text.toStdString();
    }
  EXPECT_GT(Shown, 3);
  // Both bounds are needed: more than 3 lines show that the text is printed, fewer than 60 that it
  // was cut and not shrunk until all of it fits.
  EXPECT_LT(Shown, 60);
  // The notice is whole.
  EXPECT_TRUE(PdfText(Pdf(Form, QStringLiteral("again.pdf"))).contains(QStringLiteral("440 BGB).")));
}

TEST_F(ReportEdit, EditFillsThePanelAndYesWritesTheCopy) {
  Start();
  auto Source = Ad(sePKW);
  // The ad's state before the form is opened. The comparison at the end proves that the edits went
  // into the form's copy and not into the entry of the list.
  const QString SourceJson = Source->AsJSON();
  TReport& Form = Open(*Source);
  EXPECT_FALSE(Form.IsEditing());
  EXPECT_FALSE(Child<QToolButton>(Form, "tbbPreview")->isVisible());
  Click(Form, "tbbEdit");
  ASSERT_TRUE(Form.IsEditing());
  EXPECT_TRUE(Child<QToolButton>(Form, "tbbPreview")->isVisible());
  EXPECT_FALSE(Child<QToolButton>(Form, "tbbEdit")->isVisible());
  auto* Costs = Child<QLineEdit>(Form, "pmCosts");
  EXPECT_EQ(Costs->text(), QStringLiteral("12500"));
  // The panel shows all numbers joined by a comma, the first already with its prefix, although the
  // page prints just the first one.
  EXPECT_EQ(Child<QLineEdit>(Form, "pmSellerTelephone")->text(), QStringLiteral("+49 171 1234567, 0172 7654321"));
  EXPECT_EQ(Child<QLineEdit>(Form, "pmBuild")->text(), QStringLiteral("Kombi"));
  EXPECT_EQ(Child<QPlainTextEdit>(Form, "pmSellerAddress")->toPlainText(), QStringLiteral("Peter Verkäufer\nWeg 2"));

  Costs->setText(QStringLiteral("12.900"));
  Child<QLineEdit>(Form, "pmKM")->setText(QStringLiteral("90.000"));
  Child<QPlainTextEdit>(Form, "pmMisc")->setPlainText(QStringLiteral("Abholung bis Freitag"));
  // The counter is read right before the switch back, so that earlier renders, such as the one at
  // opening, do not count as the refresh.
  const int Renders = Form.PreviewRenders();
  Answering({TDialogButton::Yes}, [&] { Click(Form, "tbbPreview"); });
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().first().Text, Question());
  EXPECT_EQ(Dialogs.Shown().first().Buttons, TDialogButton::Yes | TDialogButton::No);
  EXPECT_FALSE(Form.IsEditing());
  EXPECT_DOUBLE_EQ(Form.fEntry->Costs, 12900);
  // The mileage belongs to the vehicle class, hence the cast. Unlike the price it stays text:
  // "90.000" keeps its dot while "12.900" becomes the number 12900.
  EXPECT_EQ(As<TKFZDataEntry>(Form.fEntry.get())->Kilometer, QStringLiteral("90.000"));
  EXPECT_EQ(Form.sMisc, QStringLiteral("Abholung bis Freitag"));
  EXPECT_GT(Form.PreviewRenders(), Renders) << "the preview is refreshed";
  const QString Text = PdfText(Pdf(Form));
  EXPECT_TRUE(Text.contains(QStringLiteral("12900 EURO"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QStringLiteral("Abholung bis Freitag")));
  // The ad of the list is the same as before.
  EXPECT_EQ(Source->AsJSON(), SourceJson);
}

TEST_F(ReportEdit, PriceTypedTheGermanWayIsANumber) {
  Start();
  auto Source = Ad(sePKW);
  // The ad normally costs 12500, the very value typed below. Another starting price makes sure the
  // check fails if nothing is written back.
  Source->Costs = 9999;
  TReport& Form = Open(*Source);
  Click(Form, "tbbEdit");
  // The dot groups thousands here. Read as a decimal point, the same text would give 12.5.
  Child<QLineEdit>(Form, "pmCosts")->setText(QStringLiteral("12.500"));
  Answering({TDialogButton::Yes}, [&] { Click(Form, "tbbPreview"); });
  EXPECT_DOUBLE_EQ(Form.fEntry->Costs, 12500);
  EXPECT_DOUBLE_EQ(Source->Costs, 9999);
}

TEST_F(ReportEdit, PriceThatIsNoNumberIsRefused) {
  Start();
  auto Source = Ad(sePKW);
  TReport& Form = Open(*Source);
  Click(Form, "tbbEdit");
  Child<QLineEdit>(Form, "pmCosts")->setText(QStringLiteral("abc"));
  // A second, valid change beside the bad price. It must be dropped too, which shows that the
  // price is checked before any field is written.
  Child<QLineEdit>(Form, "pmCarlabel")->setText(QStringLiteral("Anderes Auto"));
  const int Renders = Form.PreviewRenders();
  // Yes to the question, OK to the warning.
  Answering({TDialogButton::Yes, TDialogButton::Ok}, [&] { Click(Form, "tbbPreview"); });
  EXPECT_EQ(Dialogs.Shown().at(1).Kind, TDialogKind::Warning);
  EXPECT_EQ(Dialogs.Shown().at(1).Text, QStringLiteral("Der Preis ist keine gültige Zahl."));
  // The panel stays open after the refusal, so the user can correct the price, and the page is not
  // rendered again.
  EXPECT_TRUE(Form.IsEditing());
  EXPECT_DOUBLE_EQ(Form.fEntry->Costs, 12500);
  EXPECT_EQ(Form.fEntry->CarLabel, QStringLiteral("BMW 320d Touring")) << "nothing is applied";
  EXPECT_EQ(Form.PreviewRenders(), Renders);
}

TEST_F(ReportEdit, NoDiscardsTheChanges) {
  Start();
  auto Source = Ad(sePKW);
  TReport& Form = Open(*Source);
  // Taken from the form's copy after opening, so the changes that opening itself makes to the copy
  // are already in it.
  const QString Before = Form.fEntry->AsJSON();
  Click(Form, "tbbEdit");
  Child<QLineEdit>(Form, "pmCosts")->setText(QStringLiteral("1"));
  Child<QLineEdit>(Form, "pmSellerCity")->setText(QStringLiteral("Hamburg"));
  Child<QPlainTextEdit>(Form, "pmMisc")->setPlainText(QStringLiteral("weg damit"));
  Answering({TDialogButton::No}, [&] { Click(Form, "tbbPreview"); });
  EXPECT_FALSE(Form.IsEditing());
  EXPECT_TRUE(Child<QToolButton>(Form, "tbbEdit")->isVisible());
  EXPECT_EQ(Form.fEntry->AsJSON(), Before);
  // The free text is kept in the form and not in the ad, so the JSON comparison does not cover it
  // and it needs a check of its own.
  EXPECT_TRUE(Form.sMisc.isEmpty());
  // The next "Bearbeiten" shows the copy again, not what was typed.
  Click(Form, "tbbEdit");
  EXPECT_EQ(Child<QLineEdit>(Form, "pmCosts")->text(), QStringLiteral("12500"));
  EXPECT_EQ(Child<QLineEdit>(Form, "pmSellerCity")->text(), QStringLiteral("München"));
  EXPECT_TRUE(Child<QPlainTextEdit>(Form, "pmMisc")->toPlainText().isEmpty());
}

TEST_F(ReportEdit, FieldsTheTypeLacksAreDisabled) {
  Start();
  const struct {
    TSearchEntryType Type;
    bool Build, KM, Fuel;
  } Cases[] = {{seTumbril, false, false, false}, {seTrailer, false, false, false}, {seCamper, false, true, true},
               {seBike, false, true, true},      {sePKW, true, true, true},         {seTractor, true, true, true}};
  // The table spans types with none of the three fields, with two of them and with all. The first
  // registration is expected to be enabled in each row, and a label has to follow its field.
  for (const auto& C : Cases) {
    SCOPED_TRACE(VehicleTypeInfos[C.Type].EnumName);
    auto Source = Ad(C.Type);
    const QString SourceJson = Source->AsJSON();
    TReport Form;
    Form.fEntry = Source->NewOfSameClass();
    Form.fEntry->Assign(Source.get());
    Form.UM_INIT();
    for (const auto& [Edit, Label, Enabled] : {std::tuple{"pmBuild", "TntLabel8", C.Build},
                                               std::tuple{"pmKM", "TntLabel12", C.KM},
                                               std::tuple{"pmFuel", "TntLabel13", C.Fuel},
                                               std::tuple{"pmEZ", "lblEZ", true}}) {
      EXPECT_EQ(Child<QLineEdit>(Form, Edit)->isEnabled(), Enabled) << Edit;
      EXPECT_EQ(Child<QLabel>(Form, Label)->isEnabled(), Enabled) << Label;
    }
    // Called directly, as the form is not shown here and Click insists on a visible button.
    Form.acMainEditExecute();
    EXPECT_EQ(Child<QLineEdit>(Form, "pmBuild")->text(), C.Build ? QStringLiteral("Kombi") : QString());
    EXPECT_EQ(Child<QLineEdit>(Form, "pmEZ")->text(), QStringLiteral("03/2019"));
    // A disabled field is not written back.
    Child<QLineEdit>(Form, "pmBuild")->setText(QStringLiteral("Neu"));
    Answering({TDialogButton::Yes}, [&] { Form.acMainPreviewExecute(); });
    EXPECT_EQ(ReportVehicleFieldText(*Form.fEntry, TReportVehicleField::Build), C.Build ? QStringLiteral("Neu") : QString());
    EXPECT_EQ(Source->AsJSON(), SourceJson);
  }
}

TEST_F(ReportEdit, NumbersGetTheirCountryPrefixOnce) {
  Start();
  auto Source = Ad(sePKW);
  // Set before opening, because the prefix is put on while the form is opened. This marketplace
  // leads to +43 instead of the +49 seen in the other tests.
  Source->Marketplace = mpWillhaben;
  Source->Fax = QStringLiteral("01 7654321");
  TReport& Form = Open(*Source);
  EXPECT_EQ(Form.fEntry->Telephone,
            (QStringList{QStringLiteral("+43 171 1234567"), QStringLiteral("0172 7654321")}));
  // The leading zero gives way to the prefix: "01 7654321" becomes "+43 1 7654321".
  EXPECT_EQ(Form.fEntry->Fax, QStringLiteral("+43 1 7654321"));
  Form.UM_INIT();  // again: no second prefix
  EXPECT_EQ(Form.fEntry->Fax, QStringLiteral("+43 1 7654321"));
  EXPECT_EQ(Source->Fax, QStringLiteral("01 7654321"));
  EXPECT_EQ(Source->Telephone.first(), QStringLiteral("0171 1234567"));
}

TEST_F(ReportEdit, PrintGoesThroughThePrintDialog) {
  Start();
  auto Source = Ad(sePKW);
  TReport& Form = Open(*Source);
  for (const bool Accept : {false, true}) {
    const QString File = HomePath(Accept ? QStringLiteral("printed.pdf") : QStringLiteral("cancelled.pdf"));
    int Asked = 0;
    // Stands in for the platform's dialog and answers at once through ADone. It holds references
    // to this round's File and Asked, so it is replaced at the start of the next round before
    // anything is printed.
    Form.SetPrintDialog([&](QPrinter& APrinter, QWidget* AParent, std::function<void(bool)> ADone) {
      ++Asked;
      EXPECT_EQ(AParent, &Form);
      EXPECT_EQ(APrinter.pageLayout().pageSize().id(), QPageSize::A4);
      // The dealer picks printing into a file.
      APrinter.setOutputFormat(QPrinter::PdfFormat);
      // The file name is set in the cancelled round too. That no file appears then shows that
      // nothing was painted, not merely that no target was known.
      APrinter.setOutputFileName(File);
      ADone(Accept);
    });
    // The form is reused for both rounds and its counter keeps growing, so each round compares
    // with the value before its own click.
    const int Ended = Form.PrintsEnded();
    Click(Form, "tbbPrint");
    // The dialog follows the print service's answer; the page is printed
    // on a thread of its own.
    ASSERT_TRUE(ServeEventsUntil([&] { return Asked > 0; }, 20000));
    if (Accept) { ASSERT_TRUE(ServeEventsUntil([&] { return Form.PrintsEnded() == Ended + 1; }, 20000)); }
    // Time for a print that should not have started to show up; without it the cancelled round
    // would pass before a stray thread could finish.
    ServeEventsFor(50);
    EXPECT_EQ(Form.PrintsEnded(), Ended + (Accept ? 1 : 0));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(QFile::exists(File), Accept);
    if (Accept) { EXPECT_TRUE(PdfText(File).contains(QStringLiteral("Kaufbestätigung"))); }
  }
}

TEST_F(ReportEdit, PrintOpensThePlatformDialog) {
  Start();
  auto Source = Ad(sePKW);
  TReport& Form = Open(*Source);
  Click(Form, "tbbPrint");
  QPrintDialog* Dialog = nullptr;
  // The dialog opens some time after the click, so the loop is served until it can be found by
  // name and is visible. It is a child of the form, and after reject() it must disappear from
  // there.
  ASSERT_TRUE(ServeEventsUntil([&] {
    Dialog = Form.findChild<QPrintDialog*>(QStringLiteral("dlgPrint"));
    return Dialog && Dialog->isVisible();
  }, 20000));
  Dialog->reject();
  EXPECT_TRUE(ServeEventsUntil([&] { return Form.findChild<QPrintDialog*>(QStringLiteral("dlgPrint")) == nullptr; }));
}

// The print service as CUPS_SERVER names it to libcups: a socket of the
// test's own.
class ReportPrintServiceTest : public ReportTest {
protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The process number keeps test programs running side by side from sharing a socket.
    FSocketPath = QStringLiteral("/tmp/varnok-rp-%1.sock").arg(QCoreApplication::applicationPid());
    qputenv("CUPS_SERVER", FSocketPath.toLocal8Bit());
  }
  void TearDown() override {
    // The variable belongs to the whole process. Left set, it would point the tests that follow to
    // a socket nobody serves.
    qunsetenv("CUPS_SERVER");
    ReportTest::TearDown();
  }
  QString FSocketPath;
};
using ReportPrintServiceCases = ReportPrintServiceTest;

TEST_F(ReportPrintServiceCases, OpeningAndEditingAskThePrintServiceNothing) {
  TStandInPrintService Service(FSocketPath, TStandInPrintService::TMode::Silent);
  Start();
  auto Source = Ad(sePKW);
  TReport& Form = Open(*Source);
  EXPECT_GE(Form.PreviewRenders(), 1);
  Click(Form, "tbbEdit");
  Child<QLineEdit>(Form, "pmCosts")->setText(QStringLiteral("13.000"));
  Answering({TDialogButton::Yes}, [&] { Click(Form, "tbbPreview"); });
  // A connection made from another thread or a timer gets 300 ms to arrive; a check straight after
  // the click could miss it.
  ServeEventsFor(300);
  EXPECT_EQ(Service.Accepted(), 0) << "the preview asked the print service";
  EXPECT_TRUE(PdfText(Pdf(Form)).contains(QStringLiteral("13000 EURO")));
}

TEST_F(ReportPrintServiceCases, PrintGoesOnOnlyOnceThePrintServiceHasAnswered) {
  using TMode = TStandInPrintService::TMode;
  const struct {
    const char* Case;
    TMode Mode;
    bool Dialog;  // else the dealer is told that the service does not answer
  } Cases[] = {{"answering", TMode::Answering, true}, {"silent", TMode::Silent, false}, {"refused", TMode::Refused, true}};
  Start();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    // All rounds use the same socket path. The service is local to the round, so the old one is
    // gone before the next is set up.
    TStandInPrintService Service(FSocketPath, C.Mode, {QStringLiteral("Büro")});
    auto Source = Ad(sePKW);
    TReport& Form = Open(*Source);
    // Shortens the wait for an answer to one second. In the silent round this bound is what ends
    // the question.
    Form.SetPrintServiceBound(1000);
    int Asked = 0;
    // Stays at -1 unless the dialog is opened. Inside the dialog it records how many answers the
    // service had given by then, which shows the order of the two events.
    int AnsweredBeforeTheDialog = -1;
    Form.SetPrintDialog([&](QPrinter& APrinter, QWidget*, std::function<void(bool)> ADone) {
      ++Asked;
      AnsweredBeforeTheDialog = Service.Answered();
      APrinter.setOutputFormat(QPrinter::PdfFormat);
      APrinter.setOutputFileName(HomePath(QStringLiteral("print.pdf")));
      ADone(false);
    });
    const int ShownBefore = int(Dialogs.Shown().size());
    // An answer is queued just for the round that shows a warning. In the others it would be left
    // over and taken by a later dialog.
    if (!C.Dialog) Dialogs.QueueAnswer(TDialogButton::Ok);
    Click(Form, "tbbPrint");
    // Checked before any events are served: the click may only start the question. The button
    // stays disabled meanwhile, so a second click cannot start another one.
    EXPECT_EQ(Asked, 0) << "the dialog did not wait for the print service";
    EXPECT_TRUE(Form.IsAskingPrintService());
    EXPECT_FALSE(Child<QToolButton>(Form, "tbbPrint")->isEnabled());
    ASSERT_TRUE(ServeEventsUntil([&] { return !Form.IsAskingPrintService(); }, 20000));
    ServeEventsFor(50);
    EXPECT_TRUE(Child<QToolButton>(Form, "tbbPrint")->isEnabled());
    EXPECT_EQ(Asked, C.Dialog ? 1 : 0);
    if (C.Mode == TMode::Answering) { EXPECT_GE(AnsweredBeforeTheDialog, 1); }
    if (C.Dialog) {
      EXPECT_EQ(int(Dialogs.Shown().size()), ShownBefore);
    } else {
      ASSERT_TRUE(ServeEventsUntil([&] { return Dialogs.PendingAnswers() == 0; }, 20000));
      ASSERT_EQ(int(Dialogs.Shown().size()), ShownBefore + 1);
      EXPECT_EQ(Dialogs.Shown().last().Kind, TDialogKind::Warning);
      EXPECT_EQ(Dialogs.Shown().last().Text, ReportPrintServiceWarning());
    }
    Form.acMainCloseExecute();
    // Qt holds back deferred deletions until control returns to the event loop, so they are sent
    // explicitly. The form has to go before the round ends, as its dialog callback refers to the
    // round's local variables.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(ReportPrintServiceCases, ClosingWhileThePrintServiceIsAskedLeavesNothingBehind) {
  TStandInPrintService Service(FSocketPath, TStandInPrintService::TMode::Silent);
  Start();
  auto Source = Ad(sePKW);
  // A QPointer turns null when the object is deleted, so the test can ask about the form after it
  // is gone without touching freed memory.
  QPointer<TReport> Form = &Open(*Source);
  int Asked = 0;
  Form->SetPrintDialog([&](QPrinter&, QWidget*, std::function<void(bool)> ADone) {
    ++Asked;
    ADone(false);
  });
  Click(*Form, "tbbPrint");
  // Waits until the connection is accepted, so that the close falls into the middle of a question
  // that will get no answer.
  ASSERT_TRUE(ServeEventsUntil([&] { return Service.Accepted() == 1; }));
  Click(*Form, "tbbClose");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Form.isNull());
  // Past the bound: no dialog, no message.
  ServeEventsFor(TPrintServiceQuestion::DefaultBoundMs + 500);
  EXPECT_EQ(Asked, 0);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(ReportEdit, CloseFreesTheFormAndItsStandEntry) {
  Start();
  auto Source = Ad(sePKW);
  QPointer<TReport> Form = &Open(*Source);
  // A second opening while it is shown gives the same form.
  auto Other = Ad(seBike);
  // The stand holds one form per class. The second ad is ignored: the form still shows the car and
  // not the motorcycle.
  EXPECT_EQ(TReport::Open(*W().DefaultStand(), *Other), Form.data());
  EXPECT_EQ(Form->fEntry->AsSearchEntryType(), sePKW);
  Click(*Form, "tbbClose");
  // The stand is empty at once, while the form itself still lives until the deferred deletion
  // below.
  EXPECT_FALSE(W().DefaultStand()->ShowsAny());
  // Freed from the event loop, once the button's click is done.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Form.isNull());
  EXPECT_EQ(W().DefaultStand()->Find(TReport::staticMetaObject), nullptr);
  EXPECT_FALSE(W().DefaultStand()->ShowsAny());
}

// The preview is the page as it is printed, only smaller: every word of the
// page written as PDF shows in the preview at its place, in both
// appearances (the paper is white in both).
TEST_F(ReportEdit, PreviewShowsEveryWordOfThePrintedPage) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    if (Dark) {
      // The light window is taken down before Start makes the dark one, since both rounds share
      // the fixture.
      FWindow.reset();
      Destroy();
    }
    Start(Dark);
    W().resize(1200, 820);
    ASSERT_TRUE(ServeEventsUntil([&] { return !W().RelayoutPending(); }, 15000) && WaitForSettledWindow());
    auto Source = Ad(sePKW);
    TReport& Form = Open(*Source);
    ASSERT_TRUE(WaitForSettledWindow()) << "the sheet did not finish sliding in";
    QWidget* PaperWidget = Child<QWidget>(Form, "pPaper");
    ASSERT_NE(PaperWidget, nullptr);
    // The whole paper, also the part scrolled out of the view.
    const QImage Shot = PaperWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The paper: the white of the picture.
    QRect Paper;
    // Joins all pure white pixels into one enclosing rectangle; dark letters inside do not matter.
    // The mask drops the alpha byte, which is set in this format.
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int X = 0; X < Shot.width(); ++X)
        if ((Shot.pixel(X, Y) & 0xFFFFFFu) == 0xFFFFFFu) Paper |= QRect(X, Y, 1, 1);
    ASSERT_FALSE(Paper.isEmpty());
    // The scale between picture and page. A paper 630 pixels wide gives 3 pixels per millimetre,
    // so a word at 10 mm starts 30 pixels from the paper's left edge, and the height should be
    // about 891 pixels.
    const double PerMM = Paper.width() / 210.0;  // A4
    EXPECT_NEAR(Paper.height() / PerMM, 297, 3) << "the paper has the page's proportions";

    const auto Words = PdfWords(Pdf(Form));
    ASSERT_GT(Words.size(), 100u);
    QStringList Missing;
    for (const TWord& Word : Words) {
      // Carries the word's box from the PDF over to the picture. toAlignedRect rounds outwards, so
      // thin letters are not cut off, and the intersection keeps the pixel reads inside the image.
      const QRect Box = QRectF(Paper.left() + Word.XMin * PerMM, Paper.top() + Word.YMin * PerMM,
                               (Word.XMax - Word.XMin) * PerMM, (Word.YMax - Word.YMin) * PerMM)
                            .toAlignedRect()
                            .intersected(Paper);
      // One dark pixel in the box is enough. This proves that something is drawn there, not which
      // letters they are.
      int Ink = 0;
      for (int Y = Box.top(); Y <= Box.bottom(); ++Y)
        for (int X = Box.left(); X <= Box.right(); ++X)
          if (qGray(Shot.pixel(X, Y)) < 128) ++Ink;
      if (Ink == 0) Missing << Word.Text;
    }
    EXPECT_TRUE(Missing.isEmpty()) << "not in the preview: " << Missing.join(QLatin1Char(' ')).toStdString();
    // The buyer's block, the first thing on the page, among them.
    EXPECT_NE(FindWord(Words, QStringLiteral("Muster")), nullptr);

    Form.acMainCloseExecute();
    // The next round destroys the window, so the report has to be off the stand and the posted
    // events served first.
    ASSERT_TRUE(ServeEventsUntil([&] { return !W().DefaultStand()->Find(TReport::staticMetaObject); }, 15000) &&
                ServePostedSoFar(15000));
  }
}

// The edit panel at the window sizes of the dealers' screens: the window
// maximized on a screen of 1600 x 1000 and of 1024 x 768 (the window
// manager's title bar takes 19 pixels), and in its first frame (1000 x 650)
// on the small screen. Every field and label is whole: inside the frame of
// its group, the group inside the part of the sheet the window shows, and
// no field squeezed below the height it needs.
TEST_F(ReportEdit, EveryFieldIsWholeAtTheScreensWindowSizes) {
  const struct {
    const char* Name;
    QSize Window;
  } Rows[] = {{"1600x1000 maximized", {1600, 981}},
              {"1024x768 maximized", {1024, 749}},
              {"1024x768 in the first frame", {1000, 650}}};
  Start();
  auto Source = Ad(sePKW);
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    W().resize(Row.Window);
    // The size is checked along with the pending layout, since a window system may apply a resize
    // later than the call.
    ASSERT_TRUE(ServeEventsUntil([&] { return W().size() == Row.Window && !W().RelayoutPending(); }, 15000) &&
                WaitForSettledWindow())
        << "the window did not re-lay out";
    TReport& Form = Open(*Source);
    ASSERT_TRUE(WaitForSettledWindow()) << "the sheet did not finish sliding in";
    Click(Form, "tbbEdit");
    ASSERT_TRUE(WaitForSettledWindow()) << "the edit page did not settle";
    TScreenshot::Save(W(), QStringLiteral("edit-%1x%2").arg(Row.Window.width()).arg(Row.Window.height()));
    TStandEntry* Entry = W().DefaultStand()->Find(TReport::staticMetaObject);
    ASSERT_NE(Entry, nullptr);
    // Brings widgets with different parents into the window's coordinates, so that their
    // rectangles can be compared.
    const auto OnWindow = [this](const QWidget* AWidget) {
      return QRect(AWidget->mapTo(&W(), QPoint(0, 0)), AWidget->size());
    };
    const auto Text = [](const QRect& R) {
      return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
    };
    // The part of the sheet that can really be seen: what reaches beyond the window's edge does
    // not count as shown.
    const QRect Shown = OnWindow(Entry->ContentBackground()).intersected(W().rect());
    int Fields = 0;
    for (QGroupBox* Group : Child<QWidget>(Form, "panEdit")->findChildren<QGroupBox*>()) {
      const std::string G = Group->objectName().toStdString();
      EXPECT_TRUE(Shown.contains(OnWindow(Group))) << G << " " << Text(OnWindow(Group)) << " outside " << Text(Shown);
      // Direct children only: a text box has inner widgets of its own that are not fields, and
      // geometry() is relative to the parent, which must be the group for the frame check to hold.
      for (QWidget* Field : Group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!Field->isVisible() || !(qobject_cast<QLabel*>(Field) || qobject_cast<QLineEdit*>(Field) ||
                                     qobject_cast<QPlainTextEdit*>(Field)))
          continue;
        ++Fields;
        const std::string F = G + "/" + Field->objectName().toStdString() + " " + Text(Field->geometry());
        EXPECT_TRUE(Group->contentsRect().contains(Field->geometry()))
            << F << " crosses the frame of its group " << Text(Group->contentsRect());
        // A text box's least height is the one the form gives it (the
        // scroll area's own hint counts its scroll bars); a line and a
        // label need their text's.
        const int Needed = qobject_cast<QPlainTextEdit*>(Field)
                               ? Field->minimumHeight()
                               : qMax(Field->minimumHeight(), Field->minimumSizeHint().height());
        EXPECT_GE(Field->height(), Needed) << F;
        EXPECT_TRUE(Shown.contains(OnWindow(Field))) << F << " not wholly shown";
      }
    }
    // Hidden widgets are skipped without a word above, so this count is what notices a field that
    // has vanished. It has to be adapted when a field is added to the panel.
    EXPECT_EQ(Fields, 25) << "the labels and fields of the three groups";
    Form.acMainCloseExecute();
    ASSERT_TRUE(ServeEventsUntil([&] { return !W().DefaultStand()->Find(TReport::staticMetaObject); }, 15000) &&
                ServePostedSoFar(15000));
  }
}

TEST_F(ReportEdit, Screenshot) {
  for (const bool Dark : {false, true}) {
    if (Dark) {
      FWindow.reset();
      Destroy();
    }
    Start(Dark);
    // A window with room for the form's design size (750 x 650 below the
    // toolbar), after the sheet's slide and the re-layout.
    W().resize(1200, 820);
    ASSERT_TRUE(ServeEventsUntil([&] { return !W().RelayoutPending(); }, 15000) && WaitForSettledWindow())
        << "the window did not re-lay out";
    auto Source = Ad(sePKW);
    TReport& Form = Open(*Source);
    ASSERT_TRUE(WaitForSettledWindow()) << "the sheet did not finish sliding in";
    const QString Suffix = Dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Save returns a text that is empty on failure, so the check covers the writing of the picture
    // and not its content.
    EXPECT_FALSE(TScreenshot::Save(W(), QStringLiteral("preview.") + Suffix).isEmpty());
    Click(Form, "tbbEdit");
    ASSERT_TRUE(WaitForSettledWindow()) << "the edit page did not settle";
    EXPECT_FALSE(TScreenshot::Save(W(), QStringLiteral("edit.") + Suffix).isEmpty());
    auto Trailer = Ad(seTumbril);
    // The car's report must have left the stand before the trailer is opened; otherwise Open would
    // hand back the car's form.
    Form.acMainCloseExecute();
    ASSERT_TRUE(ServeEventsUntil([&] { return !W().DefaultStand()->Find(TReport::staticMetaObject); }, 15000) &&
                ServePostedSoFar(15000))
        << "the closed report did not leave the stand";
    TReport& TrailerForm = Open(*Trailer);
    // The trailer's panel is the picture with the disabled fields for body, mileage and fuel.
    TrailerForm.acMainEditExecute();
    ASSERT_TRUE(WaitForSettledWindow()) << "the sheet did not finish sliding in";
    EXPECT_FALSE(TScreenshot::Save(W(), QStringLiteral("edit.trailer.") + Suffix).isEmpty());
  }
}

}  // namespace
