// The settings dialog's position lookups, file pickers, lightboxes and
// signature drawing: the postal code from the location sensor and the
// geocoder, the coordinates from the address search, the failure messages,
// late answers after the dialog has gone, the pickers' filters and folders,
// the saved signature, and pictures of the signature lightbox. Offscreen,
// fake sensors, fake geocoder and address search, a pre-answered picker,
// the position wait at 10 ms.

#include "FakeCredentialStore.h"
#include "FakeGeoServices.h"
#include "app/KTV.App.PositionLookup.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.OpenFileDialog.h"
#include "app/KTV.GUI.Translation.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Frames.PicturePreview.h"
#include "gui/KTV.OSX.GUI.Frames.SignatureCreate.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <deque>

namespace {

// The two texts differ only in "Ihr": this one belongs to the information shown when there is no
// sensor, the shorter one to the warning after a failed lookup.
const QString NoSensorText = QStringLiteral("Ihr Standort konnte nicht ermittelt werden.");
const QString LookupFailedText = QStringLiteral("Standort konnte nicht ermittelt werden.");

// The first result holds only a route and the second holds the postal code, so the code is found
// only if the search goes on past the first result.
QString ReplyWith(const QString& AZip) {
  return QStringLiteral(R"({"results": [{"address_components": [{"long_name": "Zeil", "types": ["route"]}]},)"
                        R"({"address_components": [{"long_name": "%1", "types": ["postal_code"]}]}]})")
      .arg(AZip);
}

// Answers each picker from a list ("" = cancelled) and records what it was
// asked.
class TListedOpenFileDialog final : public IOpenFileDialog {
public:
  struct TAsked {
    QString Caption, Folder, Filter;
  };
  // ACallback runs before Open returns, so the field is already filled or left alone when the
  // click that opened the picker comes back. With no answers left, the picker acts as cancelled.
  void Open(QWidget*, const QString& ACaption, const QString& AFolder, const QString& AFilter,
            std::function<void(const QString&)> ACallback) override {
    Asked.push_back({ACaption, AFolder, AFilter});
    // The front answer is copied before it is popped, and popped before the callback runs, so a
    // picker opened from inside the callback would take the next answer.
    const QString Path = Answers.empty() ? QString() : Answers.front();
    if (!Answers.empty()) Answers.pop_front();
    ACallback(Path);
  }
  std::deque<QString> Answers;
  std::vector<TAsked> Asked;
};

// Fixture that puts the fakes in place before a dialog exists and takes the dialog down before the
// objects it points to. A test may open several dialogs in a row, but must delete each one before
// the next Open.
class SettingsExtras : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    // Without animation a lightbox counts as shown or hidden right after the click, which the
    // tests check without waiting.
    TfrProperties::SetAnimationLength(0);
    TPositionLookup::SetWaitMs(10);
    IOpenFileDialog::SetCurrent(&Picker);
    ServicesSeam = &Geo;
  }
  void TearDown() override {
    // The dialog goes first because it holds plain pointers to Translation and Store, which are
    // freed below. If the test has already deleted it, data() is null and the delete does nothing.
    delete Dialog.data();
    IOpenFileDialog::SetCurrent(nullptr);
    // The wait and the animation length are static settings that outlive the fixture, so later
    // tests in the same process run with the values set here.
    TPositionLookup::SetWaitMs(5000);
    TfrProperties::SetAnimationLength(300);
    Translation.reset();
    Store.reset();
    Credentials.reset();
    TMainWindowTest::TearDown();
  }
  // The data module with ASensors location sensors, then the dialog on it.
  TfrProperties& Open(int ASensors = 1) {
    // New sensors for each dialog, so Starts, Stops and Deactivations begin afresh with every
    // Open.
    Sensors = std::make_shared<TFakeLocationSensors>();
    for (int I = 0; I < ASensors; ++I) {
      auto S = std::make_shared<TFakeLocationSensor>();
      // Each sensor gets its own position: the first reports 50.1 / 8.6, the second 51.1 / 9.6.
      // The coordinates that reach the geocoder therefore tell which sensor was read.
      S->Lat = 50.1 + I;
      S->Lon = 8.6 + I;
      Sensors->Items.push_back(S);
    }
    TPlatformServices::SetLocationSensors(Sensors);
    // The data module is made once per test; a second Open reuses it and only replaces the
    // sensors, the two handlers and the dialog.
    if (!FDM) Create();
    // This frees the handler of an earlier Open, as the next line does for the translation. A
    // dialog still alive from then would be left with dangling pointers.
    Store = std::make_unique<TPropertiesHandling>();
    Translation = std::make_unique<TTranslationHandling>(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    Dialog = new TfrProperties;
    // The dialog only borrows both handlers, and they are set before open() so that they are in
    // place when it is shown.
    Dialog->fTranslationHandling = Translation.get();
    Dialog->fPropertiesHandling = Store.get();
    Dialog->open();
    QCoreApplication::processEvents();
    return *Dialog;
  }
  template <typename T>
  T* C(const char* AName) {
    // A wrong name or type is reported with EXPECT_NE, since the ASSERT macros work only in
    // functions returning void. The null pointer still goes back to the caller.
    T* Control = Dialog->Ctl<T>(AName);
    EXPECT_NE(Control, nullptr) << AName;
    return Control;
  }
  QLineEdit* Edit(const char* AName) { return C<QLineEdit>(AName); }
  // click() needs no visible page or mouse position, but it does nothing on a disabled button.
  void Click(const char* AName) { C<QAbstractButton>(AName)->click(); }
  // The pages with the position lookup and the pictures.
  TPropertiesPageGeneral& Position() { return Dialog->General(); }
  TPropertiesPageReport& Pictures() { return Dialog->Report(); }
  // Waits until the position timer has asked the geocoder.
  void WaitForRequest() { ASSERT_TRUE(QTest::qWaitFor([&] { return Geo.Geo.Waiting() > 0; }, 20000)); }
  // Draws one stroke across the signature pad.
  static void DrawStroke(TSignatureCapture* APad) {
    QTest::mousePress(APad, Qt::LeftButton, {}, QPoint(40, 90));
    // X runs from 60 to 300 in steps of 20 and the height alternates around 90: X = 60 gives 60 /
    // 20 = 3, odd, so y = 115; X = 80 gives 4, even, so y = 65. The zigzag leaves far more ink
    // than a flat line.
    for (int X = 60; X <= 300; X += 20) QTest::mouseMove(APad, QPoint(X, 90 + ((X / 20) % 2 ? 25 : -25)));
    QTest::mouseRelease(APad, Qt::LeftButton, {}, QPoint(320, 80));
  }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  std::unique_ptr<TPropertiesHandling> Store;
  std::unique_ptr<TTranslationHandling> Translation;
  std::shared_ptr<TFakeLocationSensors> Sensors;
  TFakeGeoServices Geo;
  TListedOpenFileDialog Picker;
  // A QPointer turns null when the dialog is destroyed, so tests and TearDown can both delete
  // through it without a double delete.
  QPointer<TfrProperties> Dialog;
};

TEST_F(SettingsExtras, WithoutSensorOnlyTheInformationIsShown) {
  Open(0);
  Edit("txtLocationPLZ")->setText(QStringLiteral("10115"));
  // The answer is queued before the click, so the message box finds it waiting.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Click("sbGetLocation");
  // The information may appear only after the click has returned, so events are served until it
  // does.
  ASSERT_TRUE(ServeEventsUntil([&] { return !Dialogs.Shown().isEmpty(); }, 15000)) << "no information was shown";
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TDialogKind::Information);
  EXPECT_EQ(Dialogs.Shown()[0].Text, NoSensorText);
  EXPECT_EQ(Geo.Geo.Asked(), 0);
  EXPECT_TRUE(C<QWidget>("sbGetLocation")->isEnabled());
  EXPECT_TRUE(Position().aniZIP()->isHidden());
  // An idle timer means no lookup can still start after the message.
  EXPECT_FALSE(Position().Lookup()->tmrWaitForLocation().isActive());
  EXPECT_EQ(Edit("txtLocationPLZ")->text(), u"10115");
}

TEST_F(SettingsExtras, SensorAndGeocoderAnswerThePostalCode) {
  const struct {
    const char* Name;
    bool Success;
    QString Reply;
    const char* Zip;      // the field afterwards
    const char* Warning;  // "" for none
  } Cases[] = {
      {"found", true, ReplyWith(QStringLiteral("60311")), "60311", ""},
      {"reply without code", true, QStringLiteral(R"({"results": []})"), "10115", ""},
      {"failed", false, QString(), "10115", "Standort konnte nicht ermittelt werden."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Takes down the previous case's dialog before Open replaces its handlers; in the first round
    // the pointer is null.
    delete Dialog.data();
    Dialogs.ClearAnswers();
    // The list of shown dialogs grows over all cases, so each case looks only at the entries added
    // after this count.
    const int ShownBefore = int(Dialogs.Shown().size());
    // The test is on the first character: "" yields the terminating zero, and no answer is queued.
    if (*Case.Warning) Dialogs.QueueAnswer(TDialogButton::Ok);
    Open(2);
    Edit("txtLocationPLZ")->setText(QStringLiteral("10115"));
    // Coordinates are preset to show that the postal code lookup leaves them alone.
    Edit("txtLocationLat")->setText(QStringLiteral("1,5"));
    Edit("txtLocationLon")->setText(QStringLiteral("2,5"));
    Click("sbGetLocation");
    // Running: the first sensor only, the indicator on, the button off.
    EXPECT_EQ(Sensors->Items[0]->Starts, 1);
    EXPECT_EQ(Sensors->Items[1]->Starts, 0);
    EXPECT_FALSE(Position().aniZIP()->isHidden());
    EXPECT_TRUE(Position().aniZIP()->isEnabled());
    EXPECT_FALSE(C<QWidget>("sbGetLocation")->isEnabled());
    EXPECT_TRUE(Position().Lookup()->tmrWaitForLocation().isSingleShot());
    WaitForRequest();
    EXPECT_DOUBLE_EQ(Geo.Geo.LastLat(), 50.1);
    EXPECT_DOUBLE_EQ(Geo.Geo.LastLon(), 8.6);
    // The sensor keeps running while the geocoder works; it is stopped once the answer arrives.
    EXPECT_EQ(Sensors->Items[0]->Stops, 0);
    // Read just before the answer, so that only the deactivation caused by the answer is counted.
    const int Deactivations = Sensors->Deactivations;
    ASSERT_TRUE(Geo.Geo.Answer(Case.Success, Case.Reply));
    EXPECT_EQ(Edit("txtLocationPLZ")->text(), QLatin1String(Case.Zip));
    EXPECT_TRUE(C<QWidget>("sbGetLocation")->isEnabled());
    EXPECT_TRUE(Position().aniZIP()->isHidden());
    EXPECT_FALSE(Position().aniZIP()->isEnabled());
    EXPECT_EQ(Sensors->Items[0]->Stops, 1);
    EXPECT_EQ(Sensors->Deactivations, Deactivations + 1);
    EXPECT_FALSE(Sensors->IsActive());
    EXPECT_EQ(Edit("txtLocationLat")->text(), u"1,5");
    EXPECT_EQ(Edit("txtLocationLon")->text(), u"2,5");
    const QList<TShownDialog> Shown = Dialogs.Shown().mid(ShownBefore);
    if (*Case.Warning) {
      ASSERT_EQ(Shown.size(), 1);
      EXPECT_EQ(Shown[0].Kind, TDialogKind::Warning);
      EXPECT_EQ(Shown[0].Text, QString::fromUtf8(Case.Warning));
    } else {
      EXPECT_TRUE(Shown.isEmpty());
    }
  }
}

TEST_F(SettingsExtras, AnswersAfterTheDialogHasGoneTouchNothing) {
  // Gone while the geocoder works: its answer is dropped.
  Open();
  Click("sbGetLocation");
  WaitForRequest();
  delete Dialog.data();
  // Destroying the dialog stops the sensor by itself, without waiting for the geocoder.
  EXPECT_EQ(Sensors->Items[0]->Stops, 1);
  EXPECT_FALSE(Sensors->IsActive());
  const int Deactivations = Sensors->Deactivations;
  EXPECT_TRUE(Geo.Geo.Answer(false, QString()));
  // The first answer used up the waiting request, so a second one finds nothing to answer.
  EXPECT_TRUE(Geo.Geo.Answer(false, QString()) == false);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_EQ(Sensors->Deactivations, Deactivations);

  // Gone while the timer waits: the geocoder is never asked.
  Open();
  Click("sbGetLocation");
  delete Dialog.data();
  // 60 ms is six times the timer's wait, so a timer that had survived the dialog would have fired
  // by now.
  QTest::qWait(60);
  // The count covers the whole test: the one request is from the first part, and this part adds
  // none.
  EXPECT_EQ(Geo.Geo.Asked(), 1);
  EXPECT_FALSE(Sensors->IsActive());

  // Gone while the address search is open.
  Open();
  Click("cmdLocationGetLatLon");
  delete Dialog.data();
  EXPECT_TRUE(Geo.Search.Answer({true, 52.52, 13.405}));
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(SettingsExtras, AddressSearchFillsTheCoordinatesInGermanForm) {
  Open();
  Edit("txtLocationLat")->setText(QStringLiteral("1,5"));
  Edit("txtLocationLon")->setText(QStringLiteral("2,5"));
  Click("cmdLocationGetLatLon");
  EXPECT_EQ(Geo.Search.Shown(), 1);
  EXPECT_EQ(Geo.Search.LastFromStart, false);
  // A result flagged false must leave the fields alone; its zeros must not be written.
  ASSERT_TRUE(Geo.Search.Answer({false, 0, 0}));
  EXPECT_EQ(Edit("txtLocationLat")->text(), u"1,5");
  EXPECT_EQ(Edit("txtLocationLon")->text(), u"2,5");
  Click("cmdLocationGetLatLon");
  ASSERT_TRUE(Geo.Search.Answer({true, 52.52, 13.405}));
  // The number 52.52 is written with a decimal comma, and 13.405 below keeps all three decimals.
  EXPECT_EQ(Edit("txtLocationLat")->text(), u"52,52");
  EXPECT_EQ(Edit("txtLocationLon")->text(), u"13,405");
}

TEST_F(SettingsExtras, PickersTakeExistingFilesOnly) {
  Open();
  const QString Mp3 = HomePath(QStringLiteral("Musik/hupe.mp3"));
  const QString Desktop = HomePath(QStringLiteral("apps/dialer.desktop"));
  const QString Jpg = HomePath(QStringLiteral("Bilder/logo.jpg"));
  // The sound and the starter file only have to exist, while the logo below must be a real picture
  // because its preview is loaded.
  WriteTestFile(Mp3, "ID3");
  WriteTestFile(Desktop, "[Desktop Entry]\nName=Dialer\n");
  QImage Logo(64, 32, QImage::Format_RGB32);
  Logo.fill(Qt::red);
  QDir().mkpath(QFileInfo(Jpg).path());
  ASSERT_TRUE(Logo.save(Jpg, "JPG"));
  const QString Music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  const QString Pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const struct {
    const char* Button;
    const char* Field;
    QString Answer;
    bool Taken;
    QString Folder;
    const char* Filter;
  } Cases[] = {
      {"cmdUserSoundFile", "peUserSoundFile", Mp3, true, Music, "MP3 (*.mp3)"},
      {"cmdUserSoundFile", "peUserSoundFile", Mp3 + QStringLiteral(".gone"), false, Music, "MP3 (*.mp3)"},
      {"cmdUserSoundFile", "peUserSoundFile", QString(), false, Music, "MP3 (*.mp3)"},
      {"sbDeleteOther", "peElseCallApp", Desktop, true, KTV::Files::GetAppsDirectory(), "Programme (*.desktop)"},
      {"sbDeleteOther", "peElseCallApp", QStringLiteral("/nowhere/x.desktop"), false, KTV::Files::GetAppsDirectory(),
       "Programme (*.desktop)"},
      {"sbPickLogo", "peLogoFile", Jpg, true, Pictures, "Bilddateien (*.jpg)"},
      {"sbPickSign", "peSignFile", Jpg, true, Pictures, "Bilddateien (*.jpg)"},
      {"sbPickSign", "peSignFile", QString(), false, Pictures, "Bilddateien (*.jpg)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Button) + " " + Case.Answer.toStdString());
    // A marker text: if the answer is refused or cancelled, it must still be there afterwards.
    Edit(Case.Field)->setText(QStringLiteral("before"));
    Picker.Answers = {Case.Answer};
    Picker.Asked.clear();
    // The pickers' buttons may be off by their rules; a click then does nothing.
    C<QWidget>(Case.Button)->setEnabled(true);
    Click(Case.Button);
    ASSERT_EQ(Picker.Asked.size(), 1u);
    EXPECT_EQ(Picker.Asked[0].Folder, Case.Folder);
    EXPECT_EQ(Picker.Asked[0].Filter, QLatin1String(Case.Filter));
    EXPECT_EQ(Edit(Case.Field)->text(), Case.Taken ? Case.Answer : QStringLiteral("before"));
  }
  // The pictures come with their previews; the clear buttons empty both.
  EXPECT_FALSE(C<QLabel>("imgRLogoFile")->pixmap().isNull());
  // The last signature case was cancelled after the field had been overwritten, so this also shows
  // that cancelling keeps the preview of the earlier pick.
  EXPECT_FALSE(C<QLabel>("imgRSignFile")->pixmap().isNull());
  for (const auto& [Button, Field, Image] : {std::tuple{"sbDelLogo", "peLogoFile", "imgRLogoFile"},
                                           std::tuple{"sbDelSignature", "peSignFile", "imgRSignFile"}}) {
    C<QWidget>(Button)->setEnabled(true);
    Click(Button);
    // An empty and a null QString compare equal, so either form of a cleared field passes.
    EXPECT_EQ(Edit(Field)->text(), QString()) << Button;
    EXPECT_TRUE(C<QLabel>(Image)->pixmap().isNull()) << Button;
  }
}

TEST_F(SettingsExtras, DrawnSignatureIsSavedAsPng) {
  // The old file is no picture, so the checks on the PNG below can pass only if saving replaces
  // it.
  WriteTestFile(KTV::Files::GetKTVFilesDir() + QStringLiteral("/signature.png"), "an earlier one");
  Open();
  Dialog->resize(TfrProperties::DesignWidth, TfrProperties::DesignHeight);
  Dialog->SelectPage(TfrProperties::tiReporting);
  C<QCheckBox>("pchkUseSign")->setChecked(true);
  Click("sbCreateSignature");
  QCoreApplication::processEvents();
  ASSERT_NE(Pictures().LFrameInfoSignature(), nullptr);
  EXPECT_TRUE(Pictures().LFrameInfoSignature()->IsShown());
  EXPECT_EQ(Pictures().fsLightboxSignature()->objectName(), u"lightboxsignature");
  EXPECT_EQ(Pictures().LFrameInfoSignature()->Margins(), QMargins(10, 10, 10, 10));
  // The pad is used again after saving, so it has to outlive the hiding of its lightbox.
  TSignatureCapture* Pad = Pictures().SignatureFrame()->scSignature();
  ASSERT_TRUE(Pad->isVisible());
  DrawStroke(Pad);
  EXPECT_FALSE(Pad->IsEmpty());
  Pictures().SignatureFrame()->SaveButton()->click();

  const QString File = QDir(KTV::Files::GetKTVFilesDir()).filePath(QStringLiteral("signature.png"));
  EXPECT_EQ(Edit("peSignFile")->text(), File);
  EXPECT_FALSE(Pictures().LFrameInfoSignature()->IsShown());
  // The preview lays the transparent drawing on white paper (dark ink reads
  // on the dark appearance too).
  const QImage Preview = C<QLabel>("imgRSignFile")->pixmap().toImage();
  ASSERT_FALSE(Preview.isNull());
  // The corner lies outside the stroke, which starts at x = 40 and stays between y = 65 and 115,
  // so it shows bare paper: white here, transparent in the file.
  EXPECT_EQ(Preview.pixelColor(0, 0), QColor(Qt::white));
  QFile Saved(File);
  ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(Saved.read(8).startsWith("\x89PNG"));
  const QImage Image(File);
  ASSERT_FALSE(Image.isNull());
  EXPECT_EQ(Image.size(), Pad->size());
  EXPECT_TRUE(Image.hasAlphaChannel());
  EXPECT_EQ(qAlpha(Image.pixel(0, 0)), 0);  // transparent paper
  int Inked = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int Xp = 0; Xp < Image.width(); ++Xp) Inked += qAlpha(Image.pixel(Xp, Y)) > 128;
  // Each pixel more than half opaque counts as one. The stroke spans 280 columns, from x = 40 to
  // 320, so 200 is a low bound that a few stray dots would not reach.
  EXPECT_GT(Inked, 200);

  // The next drawing starts on a clean pad; closing keeps the saved file.
  Click("sbCreateSignature");
  EXPECT_TRUE(Pictures().SignatureFrame()->scSignature()->IsEmpty());
  Pictures().SignatureFrame()->CancelButton()->click();
  EXPECT_FALSE(Pictures().LFrameInfoSignature()->IsShown());
  // The file still loads at the pad's size, so cancelling neither removed nor damaged it.
  EXPECT_EQ(QImage(File).size(), Pad->size());
}

TEST_F(SettingsExtras, PreviewLightboxHidesOnAClickOnItsPanel) {
  const QString Jpg = HomePath(QStringLiteral("Bilder/logo.jpg"));
  QImage Logo(300, 120, QImage::Format_RGB32);
  Logo.fill(Qt::darkBlue);
  QDir().mkpath(QFileInfo(Jpg).path());
  ASSERT_TRUE(Logo.save(Jpg, "JPG"));
  Open();
  Dialog->resize(TfrProperties::DesignWidth, TfrProperties::DesignHeight);
  Edit("peLogoFile")->setText(Jpg);
  C<QWidget>("sbPreviewLogo")->setEnabled(true);
  Click("sbPreviewLogo");
  QCoreApplication::processEvents();
  TStandEntry* Entry = Pictures().LFrameInfo();
  ASSERT_NE(Entry, nullptr);
  EXPECT_TRUE(Entry->IsShown());
  EXPECT_EQ(Pictures().fsLightbox()->objectName(), u"lightbox");
  EXPECT_EQ(Entry->Margins(), QMargins(10, 10, 10, 10));
  // The frame holds the picture at its own size, not scaled to the lightbox.
  EXPECT_EQ(Pictures().PreviewFrame()->Bitmap().size(), QSize(300, 120));
  // The panel is inset by 10 on every side: a background of 600 by 400 would give a panel of 580
  // by 380 at (10, 10).
  EXPECT_EQ(Entry->ContentBackground()->geometry(), Entry->Background()->rect().marginsRemoved(QMargins(10, 10, 10, 10)));
  // A click on the panel beside the frame.
  QTest::mouseClick(Entry->ContentBackground(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_FALSE(Entry->IsShown());
  // Shown again, the frame's own click (its cancel) hides it as well.
  Click("sbPreviewLogo");
  // The second click reuses the same entry, so the pointer taken above stays valid.
  EXPECT_EQ(Pictures().LFrameInfo(), Entry);
  EXPECT_TRUE(Entry->IsShown());
  // Without a position, mouseClick hits the centre of the frame.
  QTest::mouseClick(Pictures().PreviewFrame(), Qt::LeftButton);
  EXPECT_FALSE(Entry->IsShown());
  // The dialog's destruction takes the lightboxes with it.
  const QPointer<TPicturePreviewFrame> Frame = Pictures().PreviewFrame();
  delete Dialog.data();
  // Objects released with deleteLater go only when their event is delivered, so those events are
  // sent here before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Frame.isNull());
}

TEST_F(SettingsExtras, Screenshot) {
  for (const bool Dark : {false, true}) {
    // The first round makes the window in the light look, the second remakes it in the dark one.
    if (FWindow) Remake(Dark);
    else Make(Dark);
    Open();
    Dialog->move(0, 0);
    // Uses the height of the reporting page itself, so the picture shows the whole page.
    Dialog->resize(TfrProperties::DesignWidth, TfrProperties::PageHeight(TfrProperties::tiReporting));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.data()));
    Dialog->SelectPage(TfrProperties::tiReporting);
    C<QCheckBox>("pchkUseSign")->setChecked(true);
    Click("sbCreateSignature");
    QCoreApplication::processEvents();
    DrawStroke(Pictures().SignatureFrame()->scSignature());
    QCoreApplication::processEvents();
    TScreenshot::Save(*Dialog, Dark ? QStringLiteral("signature-dark") : QStringLiteral("signature"));
    // The saved signature in the preview lightbox.
    Pictures().SignatureFrame()->SaveButton()->click();
    Click("sbSignPreview");
    QCoreApplication::processEvents();
    TScreenshot::Save(*Dialog, Dark ? QStringLiteral("preview-dark") : QStringLiteral("preview"));
    // Must happen before the next round, because Remake and Open replace what this dialog still
    // uses.
    delete Dialog.data();
  }
}

}  // namespace
