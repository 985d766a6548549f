// The companion push app's group on the settings dialog's Notifications
// page: the code drawn when the dialog shows (and read back by a scanner),
// the device polls of one visit, which answers change the list, the reset of
// the access id with the server's answer told truthfully, the dialog opened
// before sign-in, and answers that arrive after the dialog is gone. A data
// module on the fakes with a scripted push server; the poll timer is driven
// by hand.

#include "FakeCredentialStore.h"
#include "FakeNotifyServerAPI.h"
#include "app/KTV.App.NotifyPairing.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.NotifyPairing.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString ResetQuestion = QStringLiteral("Soll die Kennung neu erzeugt werden?");

class NotifyPairing : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    QFile Lang(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    ASSERT_TRUE(Lang.open(QIODevice::Append));
    Lang.write(("211=" + ResetQuestion + "\n").toUtf8());
    Lang.close();
    TfrProperties::SetAnimationLength(0);
    ServicesSeam = &Services;
  }
  void TearDown() override {
    delete Dialog.data();
    TfrProperties::SetAnimationLength(300);
    Credentials.reset();
    TMainWindowTest::TearDown();
  }

  // The data module (dark or light desktop), signed in as AUser: as in the
  // program, the position question (cancelled here) comes before the sign-in.
  void MakeDataModule(const QString& AUser = QStringLiteral("max"), bool ADark = false) {
    TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(ADark));
    Create();
    DM().OwnPosition().AskUserPosition();
    DM().LoginOk(AUser, QStringLiteral("pw"));
  }
  // The dialog on the data module's services, as the main window opens it
  // (ALogin: as the sign-in form opens it), shown.
  TfrProperties& Open(bool ALogin = false) {
    Dialog = new TfrProperties;
    Dialog->fTranslationHandling = DM().TranslationHandling();
    Dialog->fPropertiesHandling = DM().PropertiesHandling();
    Dialog->FIsLogin = ALogin;
    Dialog->FFromStart = ALogin;
    Dialog->open();
    QCoreApplication::processEvents();
    return *Dialog;
  }
  TNotifyPairingGroup& G() { return *Dialog->NotifyPairing(); }
  QListWidget* List() { return Dialog->Ctl<QListWidget>("lbKTVNotifyDevices"); }
  QStringList Rows() {
    QStringList Names;
    for (int I = 0; I < List()->count(); ++I) Names << List()->item(I)->text();
    return Names;
  }
  // One tick of the poll timer, which must be running.
  void Tick() {
    ASSERT_TRUE(G().tmrKTVNotifyDevices().isActive());
    G().tmrKTVNotifyDevicesTimer();
    RunQueued();
  }
  bool Searching() { return !G().aniKTVNotifySearch()->isHidden() && G().aniKTVNotifySearch()->isEnabled(); }
  QString StoredId() { return ReadConfig()->UniqueID; }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  TFakeNotifyServices Services;
  TFakeNotifyServerAPI& Api = Services.Api;
  QPointer<TfrProperties> Dialog;
};

// The text a scanner reads from APicture (zbarimg, bytes as they are).
QByteArray Scan(const QImage& APicture) {
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("code.png"));
  if (!APicture.save(File)) return "<not saved>";
  QProcess Zbar;
  Zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), File});
  if (!Zbar.waitForFinished(20000)) return "<no answer>";
  QByteArray Text = Zbar.readAllStandardOutput();
  if (Text.endsWith('\n')) Text.chop(1);
  return Text;
}

}  // namespace

TEST_F(NotifyPairing, ShowingRegistersTheIdAndDrawsAScannableCode) {
  if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
    GTEST_SKIP() << "zbarimg (zbar-tools) is missing";
  const QString User = QStringLiteral("Jürgen \"J\" Groß");
  MakeDataModule(User);
  const QString Id = DM().CurrentProperties().UniqueID;
  Open();
  EXPECT_EQ(Api.Log(), QStringList{QStringLiteral("SetUniqueCode %1 %2").arg(User, Id)});

  const QByteArray Payload = ::NotifyPairing::PairingPayload(User, Id);
  EXPECT_EQ(G().QRPicture(), ::NotifyPairing::RenderQR(::NotifyPairing::QRMatrix(Payload), 110, 110));
  // What the dealer's phone sees: the label's picture, black and white only
  // (a smoothed scaling would leave grey edges), read back to the payload.
  const QLabel* Scan110 = Dialog->Ctl<QLabel>("imgScan");
  const QImage Shown = Scan110->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(Shown.isNull());
  EXPECT_LE(Shown.width(), 110);
  EXPECT_GE(Shown.width(), 100);
  bool OnlyBlackWhite = true;
  for (int Y = 0; Y < Shown.height(); ++Y)
    for (int X = 0; X < Shown.width(); ++X) {
      const QRgb P = Shown.pixel(X, Y);
      OnlyBlackWhite = OnlyBlackWhite && (P == 0xFF000000u || P == 0xFFFFFFFFu);
    }
  EXPECT_TRUE(OnlyBlackWhite);
  EXPECT_EQ(Scan(Shown), Payload);
}

TEST_F(NotifyPairing, OneVisitOfThePagePollsThreeTimes) {
  MakeDataModule();
  TfrProperties& D = Open();
  Api.ClearLog();
  EXPECT_FALSE(G().tmrKTVNotifyDevices().isActive());
  EXPECT_FALSE(Searching());

  D.SelectPage(TfrProperties::tiNotifications);
  // At once, then after 60 s and 120 s, then nothing.
  EXPECT_EQ(Api.Log(), QStringList{QStringLiteral("GetDevices max")});
  EXPECT_EQ(G().tmrKTVNotifyDevices().interval(), 60000);
  EXPECT_TRUE(Searching());
  Tick();
  EXPECT_EQ(Api.Count(QStringLiteral("GetDevices")), 2);
  EXPECT_TRUE(G().tmrKTVNotifyDevices().isActive());
  Tick();
  EXPECT_EQ(Api.Count(QStringLiteral("GetDevices")), 3);
  EXPECT_FALSE(G().tmrKTVNotifyDevices().isActive());
  EXPECT_FALSE(Searching());

  // A new visit counts from 0 again; leaving the page after its first poll
  // stops the rest.
  D.SelectPage(TfrProperties::tiGeneral);
  D.SelectPage(TfrProperties::tiNotifications);
  EXPECT_EQ(Api.Count(QStringLiteral("GetDevices")), 4);
  EXPECT_EQ(G().LastCheckCnt(), 1);
  D.SelectPage(TfrProperties::tiMisc);
  EXPECT_FALSE(G().tmrKTVNotifyDevices().isActive());
  EXPECT_FALSE(Searching());
  EXPECT_EQ(Api.Count(QStringLiteral("GetDevices")), 4);
  // Only the page switches poll; showing did not.
  EXPECT_EQ(Api.Count(QStringLiteral("SetUniqueCode")), 0);
}

TEST_F(NotifyPairing, OnlyAnswersWithDevicesChangeTheRowsAndOnlyByTheirCount) {
  MakeDataModule();
  Open();
  const QStringList Two{QStringLiteral("iPhone von Max"), QStringLiteral("Pixel 7")};
  const QStringList Three{QStringLiteral("iPad"), QStringLiteral("Galaxy S23"), QStringLiteral("Pixel 7")};
  const struct {
    TPushNotifyResultType Result;
    QStringList Names;
    QStringList Rows;
  } Steps[] = {
      {pnrtOk, Two, Two},
      {pnrtOk, {}, Two},                  // no devices: the rows stay
      {pnrtNotFound, {}, Two},            // a failed request
      {pnrtError, {}, Two},
      {pnrtOk, {QStringLiteral("A"), QStringLiteral("B")}, Two},  // same count, other names
      {pnrtOk, Three, Three},             // in the order received
      {pnrtOk, {QStringLiteral("Solo")}, {QStringLiteral("Solo")}},
  };
  int Step = 0;
  for (const auto& S : Steps) {
    Api.QueueDevices(S.Result, S.Names);
    G().tmrKTVNotifyDevicesTimer();
    RunQueued();
    EXPECT_EQ(Rows(), S.Rows) << "step " << Step;
    ++Step;
  }
  ASSERT_NE(G().KTVNotifyDevices(), nullptr);
  EXPECT_EQ(G().KTVNotifyDevices()->size(), 1u);
}

TEST_F(NotifyPairing, AnswersAfterTheDialogWasClosedTouchNothing) {
  MakeDataModule();
  TfrProperties& D = Open();
  Api.SetHoldAnswers(true);
  Api.QueueDevices(pnrtOk, {QStringLiteral("iPhone")});
  D.SelectPage(TfrProperties::tiNotifications);
  Dialogs.QueueAnswer(TDialogButton::Yes);
  QTest::mouseClick(D.Ctl<QAbstractButton>("SpeedButton1"), Qt::LeftButton);
  RunQueued();
  ASSERT_EQ(Api.Count(QStringLiteral("Unlink")), 1);
  delete Dialog.data();
  // The device list and the reset's answer: neither reaches the freed
  // dialog, and no message follows.
  EXPECT_EQ(Api.DeliverHeld(), 2);
  RunQueued();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().at(0).Kind, TDialogKind::Confirmation);
}

TEST_F(NotifyPairing, ResetAnsweredNoChangesNothing) {
  MakeDataModule();
  TfrProperties& D = Open();
  const QString Id = StoredId();
  D.SelectPage(TfrProperties::tiNotifications);
  RunQueued();
  Api.ClearLog();
  Dialogs.QueueAnswer(TDialogButton::No);
  QTest::mouseClick(D.Ctl<QAbstractButton>("SpeedButton1"), Qt::LeftButton);
  RunQueued();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().at(0).Text, ResetQuestion);
  EXPECT_EQ(Dialogs.Shown().at(0).Buttons, TDialogButton::Yes | TDialogButton::No);
  EXPECT_TRUE(Api.Log().isEmpty()) << Api.Log().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(StoredId(), Id);
  EXPECT_EQ(DM().CurrentProperties().UniqueID, Id);
}

TEST_F(NotifyPairing, ResetMakesAStoredNewIdAndTellsWhatTheServerAnswered) {
  for (const bool ServerOk : {true, false}) {
    SCOPED_TRACE(ServerOk ? "server took it" : "server failed");
    if (ServerOk) MakeDataModule();
    TfrProperties& D = Open();
    const int Before = int(Dialogs.Shown().size());
    const QString Old = DM().CurrentProperties().UniqueID;
    ASSERT_EQ(StoredId(), Old);
    // Rows from an earlier poll.
    Api.QueueDevices(pnrtOk, {QStringLiteral("iPhone"), QStringLiteral("iPad")});
    D.SelectPage(TfrProperties::tiNotifications);
    RunQueued();
    ASSERT_EQ(List()->count(), 2);
    Api.ClearLog();

    Api.QueueUnlink(ServerOk);
    Dialogs.QueueAnswer(TDialogButton::Yes);
    Dialogs.QueueAnswer(TDialogButton::Ok);
    QTest::mouseClick(D.Ctl<QAbstractButton>("SpeedButton1"), Qt::LeftButton);
    RunQueued();
    RunQueued();

    const QString New = StoredId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(New).hasMatch()) << New.toStdString();
    EXPECT_NE(New, Old);
    // The data module read the settings again: the push queue uses it.
    EXPECT_EQ(DM().CurrentProperties().UniqueID, New);
    EXPECT_EQ(Api.Log(), (QStringList{QStringLiteral("Unlink max %1 %2").arg(Old, New),
                                      QStringLiteral("SetUniqueCode max %1").arg(New)}));
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(D.Ctl<QLabel>("httxtUniqueID")->text(), QStringLiteral("<b>Unique-ID:</b> ") + New);
    EXPECT_EQ(G().QRPicture(), ::NotifyPairing::RenderQR(::NotifyPairing::QRMatrix(::NotifyPairing::PairingPayload(
                                                           QStringLiteral("max"), New)),
                                                       110, 110));
    ASSERT_EQ(Dialogs.Shown().size(), Before + 2);
    const TShownDialog& Told = Dialogs.Shown().at(Before + 1);
    if (ServerOk) {
      EXPECT_EQ(Told.Kind, TDialogKind::Information);
      EXPECT_EQ(Told.Text, QStringLiteral("Erfolgreich! \nIhr Varnok Notify Zugang wurde zurückgesetzt."));
    } else {
      EXPECT_EQ(Told.Kind, TDialogKind::Warning);
      EXPECT_EQ(Told.Text, QStringLiteral("Der Varnok Notify Zugang konnte am Server nicht zurückgesetzt werden. "
                                          "Bitte versuchen Sie es später erneut."));
    }
    EXPECT_EQ(Told.Buttons, TDialogButton::Ok);
    delete Dialog.data();
  }
}

TEST_F(NotifyPairing, BeforeSignInTheGroupStaysOffButThePagePolls) {
  MakeDataModule();
  TfrProperties& D = Open(true);
  EXPECT_FALSE(D.Ctl<QWidget>("grpKTVNotify")->isEnabled());
  EXPECT_EQ(Api.Count(QStringLiteral("SetUniqueCode")), 0);
  EXPECT_TRUE(G().QRPicture().isNull());
  EXPECT_TRUE(D.Ctl<QLabel>("imgScan")->pixmap().isNull());
  D.SelectPage(TfrProperties::tiNotifications);
  EXPECT_EQ(Api.Count(QStringLiteral("GetDevices")), 1);
  EXPECT_TRUE(G().tmrKTVNotifyDevices().isActive());
}

TEST_F(NotifyPairing, Screenshot) {
  for (const bool Dark : {false, true}) {
    // The window gives the program its style, dark or light.
    if (FWindow) Remake(Dark);
    else Make(Dark);
    DM().LoginOk(QStringLiteral("autohaus-mueller"), QStringLiteral("pw"));
    TfrProperties& D = Open();
    D.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
    Api.QueueDevices(pnrtOk, {QStringLiteral("iPhone von Max"), QStringLiteral("Galaxy S23 Werkstatt")});
    D.SelectPage(TfrProperties::tiNotifications);
    RunQueued();
    ASSERT_EQ(List()->count(), 2);
    ASSERT_TRUE(ServePostedSoFar(15000)) << "the page did not settle";
    TScreenshot::Save(D, Dark ? QStringLiteral("dark") : QStringLiteral("light"));
    delete Dialog.data();
  }
}
