// Pairing with a phone through the dial-profile dialog proves little on the
// wire: the tethering password is the same in every copy of the program, so a
// phone in the middle knows it too. What protects the dealer is comparing the
// six-digit code on the desktop with the one on the phone. These tests pair
// with the stand-in phone on 127.0.0.1 and check that nothing of a pairing
// (profile, address, codes) is kept anywhere, and that no dial can go to that
// phone, until the dealer has confirmed on the desktop that the codes agree;
// and that a confirmed pairing is stored and dialled as before.

#include "FakeCredentialStore.h"
#include "services/telecom/KTV.API.Telecommunication.Base.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "app/KTV.GUI.Translation.h"
#include "gui/KTV.OSX.GUI.Forms.KTVRemoteDial.h"
#include "gui/KTV.OSX.GUI.Frames.KTVDialAddEdit.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "MainWindowTestSupport.h"
#include "tools/fake-dial-phone/TFakeDialPhone.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using S = QString;
using TOptions = TFakeDialPhone::TOptions;

// Values of the stand-in phone that no file of the test home holds otherwise.
const char PhoneConCode[] = "73915046";
const char PhoneAppCode[] = "QX7ZKW";

struct TStartedDial {
  S Host, Port, ConCode, JSONData;
};

// Records the companion-app dials instead of starting them.
class TRecordingStarter final : public IKTVRemoteDialStarter {
public:
  explicit TRecordingStarter(std::vector<TStartedDial>& ALog) : FLog(ALog) {}
  bool MakeCall(const QString& Host, const QString& Port, const QString& ConCode, const QString& JSONData, int,
                int, bool, IDialReports&) override {
    FLog.push_back({Host, Port, ConCode, JSONData});
    return true;
  }

private:
  std::vector<TStartedDial>& FLog;
};

class TSilentReports final : public IDialReports {
public:
  QObject* Context() override { return &FContext; }
  void InvalidPairingCode() override {}
  void CouldNotConnect() override {}
  void GotNewIP(const QString&, int, const QString&) override {}

private:
  QObject FContext;
};

class DialPairingProof : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TServiceConfig::ResetToDefaults();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    TKTVRemoteDial::SetScanTimes(700, 250);
    TKTVRemoteDial::SetSheetAnimation(0, 0);
    TKTVDialAddEditFrame::SetConfirmPause(100);
    // Dials go through the companion app; one profile is there already.
    WriteConfig("[telecom]\nusektvremotedial=1\n");
    Create();
    TKTVRemoteDialProfiles List;
    auto* Old = new TKTVRemoteDialProfile;
    Old->PhoneName = S("Alt");
    Old->Host = S("10.0.0.1");
    Old->Port = S("40500");
    Old->PairingCode = S("11112222");
    Old->ConnectionCode = S("OLDCODE");
    Old->IsDefault = true;
    List.Add(Old);
    TKTVRemoteDialProfilesHelper::SaveToFile(List, ProfileFile());
  }
  void TearDown() override {
    delete Dialog.data();
    QCoreApplication::processEvents();
    TKTVRemoteDial::SetScanTimes(3500, 3000);
    TKTVRemoteDial::SetDiscoveryTargets({});
    TKTVRemoteDial::SetSheetAnimation(500, 300);
    TKTVDialAddEditFrame::SetConfirmPause(3000);
    FPhone.reset();
    Translation.reset();
    Store.reset();
    Credentials.reset();
    TServiceConfig::ResetToDefaults();
    TMainWindowTest::TearDown();
  }

  TFakeDialPhone& Phone(TOptions AOptions) {
    AOptions.ConCode = S::fromLatin1(PhoneConCode);
    AOptions.AppCode = S::fromLatin1(PhoneAppCode);
    FPhone = std::make_unique<TFakeDialPhone>(std::move(AOptions));
    EXPECT_TRUE(FPhone->Start());
    TKTVRemoteDial::SetDiscoveryTargets({TDialTarget{QHostAddress(QHostAddress::LocalHost), FPhone->DiscoveryPort()}});
    return *FPhone;
  }
  QString ProfileFile() const { return TPropertiesHandling().KTVRemoteDialProfilesConfigFile(); }
  // Opens the dialog, pairs with the stand-in by a double click and waits
  // for the sheet that shows the verification code. Received counts what
  // the pairing layer hands the dialog from the phone.
  TKTVRemoteDial& OpenAndPair() {
    Store = std::make_unique<TPropertiesHandling>();
    Translation = std::make_unique<TTranslationHandling>(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    Dialog = TKTVRemoteDial::Show(Translation.get(), Store.get(), [](bool) {});
    Received = 0;
    QObject::connect(Dialog->TetheringManager(), &TDialTethering::ResourceReceived, Dialog.data(),
                     [this] { ++Received; });
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog.data()));
    QListWidget* L = Dialog->lbAvailibleKTVRemoteDials();
    const S Text = S("Varnok Dial - Test");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !L->findItems(Text, Qt::MatchExactly).isEmpty(); }, 20000));
    QListWidgetItem* Item = L->findItems(Text, Qt::MatchExactly).value(0);
    if (Item) {
      const QPoint At = L->visualItemRect(Item).center();
      QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, At);
      QTest::mouseDClick(L->viewport(), Qt::LeftButton, {}, At);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog->SheetShown(); }, 20000));
    return *Dialog;
  }
  TKTVDialAddEditFrame& Sheet() { return *Dialog->Sheet(); }
  // A button of the sheet by its name; fails the test when there is none.
  QPushButton* SheetButton(const char* AName) {
    auto* Button = Sheet().findChild<QPushButton*>(QLatin1String(AName));
    EXPECT_NE(Button, nullptr) << AName;
    return Button;
  }
  bool Click(const char* AName) {
    QPushButton* Button = SheetButton(AName);
    if (!Button) return false;
    EXPECT_TRUE(Button->isVisible()) << AName;
    QTest::mouseClick(Button, Qt::LeftButton);
    return true;
  }
  QStringList Rows() {
    QStringList Out;
    for (int I = 0; I < Dialog->lvProfiles()->topLevelItemCount(); ++I)
      Out << Dialog->lvProfiles()->topLevelItem(I)->text(0) + S("@") + Dialog->lvProfiles()->topLevelItem(I)->text(1);
    return Out;
  }
  static QStringList Names(const TKTVRemoteDialProfiles& AList) {
    QStringList Out;
    for (int I = 0; I < AList.Count(); ++I) Out << AList[I]->PhoneName + S("@") + AList[I]->Host;
    return Out;
  }
  QStringList FileProfiles() const {
    TKTVRemoteDialProfiles List;
    TKTVRemoteDialProfilesHelper::LoadFromFile(List, ProfileFile());
    return Names(List);
  }
  // The files below the test home that hold AText (as UTF-8 or UTF-16).
  QStringList FilesHolding(const QString& AText) const {
    QStringList Out;
    const QByteArray Utf8 = AText.toUtf8();
    const QByteArray Utf16(reinterpret_cast<const char*>(AText.utf16()), AText.size() * 2);
    QDirIterator It(HomeDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
      QFile F(It.next());
      if (F.fileName().startsWith(ResourcesDir() + QLatin1Char('/'))) continue;  // copied program files
      if (!F.open(QIODevice::ReadOnly)) continue;
      const QByteArray Data = F.readAll();
      if (Data.contains(Utf8) || Data.contains(Utf16)) Out << F.fileName();
    }
    return Out;
  }
  // One call to a seller with the stored settings, as the window places it.
  std::vector<TStartedDial> DialStored() {
    std::vector<TStartedDial> Dials;
    TSilentReports Reports;
    TKFZDataEntry Ad;
    Ad.IntID = S("4711");
    TTelecomHandling Handling;
    Handling.SetKTVRemoteDial([&Dials] { return std::make_unique<TRecordingStarter>(Dials); }, &Reports);
    for (int Index = -1; Index < Handling.Properties().KTVRemoteDialProfiles.Count(); ++Index)
      Handling.MakeCall(S("0171 1234567"), &Ad, Index);
    return Dials;
  }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  std::unique_ptr<TPropertiesHandling> Store;
  std::unique_ptr<TTranslationHandling> Translation;
  std::unique_ptr<TFakeDialPhone> FPhone;
  QPointer<TKTVRemoteDial> Dialog;
  int Received = 0;
};

TEST_F(DialPairingProof, AComparisonNotConfirmedLeavesNothingBehindAndDialsNothing) {
  enum class TDealer {
    CancelsAtOnce,        // "Abbrechen" while the code is shown
    SaysTheyDiffer,       // the codes do not agree
    LeavesItOpen,         // looks away; the phone sends its code meanwhile
    ConfirmsThenCancels,  // confirms the code, cancels before the phone answers
  };
  struct TCase {
    const char* Name;
    TDealer Dealer;
    bool Unasked;  // the phone sends its pairing code without being asked
    int AnswerMs;
  };
  const TCase Cases[] = {
      {"cancel, the phone answers later", TDealer::CancelsAtOnce, false, 600},
      {"cancel, a phone in the middle sends its code later", TDealer::CancelsAtOnce, true, 600},
      {"codes differ", TDealer::SaysTheyDiffer, true, 600},
      {"no decision yet, a phone in the middle sends its code", TDealer::LeavesItOpen, true, 0},
      {"confirmed, then cancelled before the phone answered", TDealer::ConfirmsThenCancels, false, 600},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    delete Dialog.data();
    QCoreApplication::processEvents();
    TOptions O;
    O.ConCodeUnasked = C.Unasked;
    O.ConCodeDelayMs = C.AnswerMs;
    TFakeDialPhone& P = Phone(O);
    TKTVRemoteDial& D = OpenAndPair();
    ASSERT_TRUE(Dialog);
    const auto KeptSecrets = Credentials->Store().Entries();
    // The code the dealer compares is the phone's.
    ASSERT_FALSE(P.VerificationCode().isEmpty());
    EXPECT_EQ(Sheet().lblVerificationCode()->text(),
              S("Bestätigungscode: ") + P.VerificationCode().left(3) + S(" ") + P.VerificationCode().mid(3));
    switch (C.Dealer) {
      case TDealer::CancelsAtOnce: Sheet().pcmdCancelClick(); break;
      case TDealer::SaysTheyDiffer: ASSERT_TRUE(Click("pcmdCodeMismatch")); break;
      case TDealer::LeavesItOpen: break;
      case TDealer::ConfirmsThenCancels:
        ASSERT_TRUE(Click("pcmdCodeMatch"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.ConCodeRequests().size() == 1; }, 20000));
        EXPECT_TRUE(Sheet().IsWaiting());
        ASSERT_TRUE(Click("pcmdWaitCancel"));
        break;
    }
    if (C.Dealer != TDealer::LeavesItOpen) {
      // The pairing ends with the dealer's "no": the phone loses its
      // connection (and with it the chance to send anything more).
      EXPECT_FALSE(D.SheetShown());
      EXPECT_TRUE(QTest::qWaitFor([&] { return !P.HasConnection() || Received > 0; }, 20000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !Sheet().ConfirmPending(); }, 20000));
      EXPECT_FALSE(P.HasConnection());
      EXPECT_TRUE(D.RemoteProfiles().isEmpty());
    } else {
      // The phone's code has arrived; whatever it started has run its course.
      ASSERT_TRUE(QTest::qWaitFor([&] { return Received > 0; }, 20000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !Sheet().ConfirmPending(); }, 20000));
      EXPECT_TRUE(D.SheetShown());
      EXPECT_EQ(Sheet().txtPairingCode()->text(), S(""));
      // The login name goes only to a phone the dealer has confirmed.
      EXPECT_TRUE(P.ConCodeRequests().isEmpty());
    }
    if (C.Dealer != TDealer::ConfirmsThenCancels) {
      EXPECT_TRUE(P.ConCodeRequests().isEmpty());
    }
    // Nothing of the phone in the dialog's profiles ...
    EXPECT_EQ(Rows(), QStringList{S("Alt@10.0.0.1")});
    EXPECT_EQ(Names(D.fCurProperties->KTVRemoteDialProfiles), QStringList{S("Alt@10.0.0.1")});
    // ... nor in the sheet, should the dealer open it for a new profile.
    for (QLineEdit* Field : {Sheet().txtHost(), Sheet().txtPairingCode(), Sheet().txtConnectionCode()})
      EXPECT_EQ(Field->text(), S("")) << Field->objectName().toStdString();
    // "Ok" writes the dialog's settings (the sheet may still lie over the
    // button): still nothing of the phone anywhere.
    D.pcmdOkClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Dialog.isNull());
    EXPECT_EQ(FileProfiles(), QStringList{S("Alt@10.0.0.1")});
    EXPECT_EQ(FilesHolding(S::fromLatin1(PhoneConCode)), QStringList());
    EXPECT_EQ(FilesHolding(S::fromLatin1(PhoneAppCode)), QStringList());
    EXPECT_EQ(Credentials->Store().Entries(), KeptSecrets);
    // Every dial goes to the phone that was there before.
    const std::vector<TStartedDial> Dials = DialStored();
    EXPECT_EQ(Dials.size(), 2u);
    for (const TStartedDial& Dial : Dials) {
      EXPECT_EQ(Dial.Host, S("10.0.0.1"));
      EXPECT_EQ(Dial.ConCode, S("OLDCODE"));
    }
  }
}

TEST_F(DialPairingProof, AConfirmedComparisonStoresTheProfileAndDialsThePhone) {
  TOptions O;
  O.ConCodeDelayMs = 200;
  TFakeDialPhone& P = Phone(O);
  TKTVRemoteDial& D = OpenAndPair();
  ASSERT_TRUE(Dialog);
  ASSERT_FALSE(P.VerificationCode().isEmpty());
  EXPECT_EQ(Sheet().lblVerificationCode()->text(),
            S("Bestätigungscode: ") + P.VerificationCode().left(3) + S(" ") + P.VerificationCode().mid(3));
  EXPECT_TRUE(P.ConCodeRequests().isEmpty());
  ASSERT_TRUE(Click("pcmdCodeMatch"));
  // Only now the phone is asked for its pairing code; its answer completes
  // the profile as before.
  ASSERT_TRUE(QTest::qWaitFor([&] { return P.ConCodeRequests().size() == 1; }, 20000));
  EXPECT_EQ(P.ConCodeRequests(), QStringList{S("getconcode") + KTV::Process::GetUsername()});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !D.SheetShown(); }, 20000));
  EXPECT_EQ(Rows(), (QStringList{S("Alt@10.0.0.1"), S("Test@127.0.0.1")}));
  QTest::mouseClick(D.pcmdOk(), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(Dialog.isNull());

  TKTVRemoteDialProfiles List;
  TKTVRemoteDialProfilesHelper::LoadFromFile(List, ProfileFile());
  ASSERT_EQ(Names(List), (QStringList{S("Alt@10.0.0.1"), S("Test@127.0.0.1")}));
  EXPECT_EQ(List[1]->Port, S("40500"));
  EXPECT_EQ(List[1]->PairingCode, S::fromLatin1(PhoneConCode));
  EXPECT_EQ(List[1]->ConnectionCode, S::fromLatin1(PhoneAppCode));
  // The default dial and a dial with each profile: the new one reaches the
  // paired phone with its codes.
  const std::vector<TStartedDial> Dials = DialStored();
  ASSERT_EQ(Dials.size(), 3u);
  EXPECT_EQ(Dials[0].Host, S("10.0.0.1"));
  EXPECT_EQ(Dials[1].Host, S("10.0.0.1"));
  EXPECT_EQ(Dials[2].Host, S("127.0.0.1"));
  EXPECT_EQ(Dials[2].Port, S("40500"));
  EXPECT_EQ(Dials[2].ConCode, S::fromLatin1(PhoneAppCode));
  EXPECT_TRUE(Dials[2].JSONData.contains(S("\"pairingcode\":\"") + S::fromLatin1(PhoneConCode) + S("\"")));
}

}  // namespace
