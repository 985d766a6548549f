// What the dealer sees in the dial-profile dialog when he double-clicks a
// phone: the code to compare when the phone committed to its nonce and key
// before it saw the desktop's and kept to it; a refusal, and no code, when it
// did not (a stand-in that breaks its commitment or sends none, and a phone
// in the middle that grinds nonces against the real phone's code). Offscreen,
// own home, fake message dialogs, the stand-ins on 127.0.0.1.

#include "FakeCredentialStore.h"
#include "app/KTV.GUI.Translation.h"
#include "core/KTV.ServiceConfig.h"
#include "gui/KTV.OSX.GUI.Forms.KTVRemoteDial.h"
#include "gui/KTV.OSX.GUI.Frames.KTVDialAddEdit.h"
#include "storage/KTV.Data.Properties.h"
#include "MainWindowTestSupport.h"
#include "tools/fake-dial-phone/TDialMiddle.h"
#include "tools/fake-dial-phone/TFakeDialPhone.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

namespace {

using S = QString;
using TCommitForm = TFakeDialPhone::TCommitForm;

class DialPairingCommit : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TServiceConfig::ResetToDefaults();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    TKTVRemoteDial::SetScanTimes(700, 250);
    TKTVRemoteDial::SetSheetAnimation(0, 0);
    Create();
  }
  void TearDown() override {
    delete Dialog.data();
    QCoreApplication::processEvents();
    TKTVRemoteDial::SetScanTimes(3500, 3000);
    TKTVRemoteDial::SetDiscoveryTargets({});
    TKTVRemoteDial::SetSheetAnimation(500, 300);
    Middle.reset();
    Phone.reset();
    Translation.reset();
    Store.reset();
    Credentials.reset();
    TServiceConfig::ResetToDefaults();
    TMainWindowTest::TearDown();
  }

  // Opens the dialog and double-clicks "Varnok Dial - Test" once it is listed.
  TKTVRemoteDial& OpenAndDoubleClick() {
    Store = std::make_unique<TPropertiesHandling>();
    Translation = std::make_unique<TTranslationHandling>(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    Dialog = TKTVRemoteDial::Show(Translation.get(), Store.get(), [](bool) {});
    Failures.clear();
    QObject::connect(Dialog->TetheringManager(), &TDialTethering::PairFailed, Dialog.data(),
                     [this](const S& AReason) { Failures << AReason; });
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
    return *Dialog;
  }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  std::unique_ptr<TPropertiesHandling> Store;
  std::unique_ptr<TTranslationHandling> Translation;
  std::unique_ptr<TFakeDialPhone> Phone;
  std::unique_ptr<TDialMiddle> Middle;
  QPointer<TKTVRemoteDial> Dialog;
  QStringList Failures;
};

}  // namespace

TEST_F(DialPairingCommit, TheDealerSeesTheCodeOfAnHonestPhoneAndARefusalOfEveryOther) {
  enum class TPeer { Honest, OtherNonce, OtherKey, NoCommitment, GrindingMiddle };
  struct TCase {
    const char* Name;
    TPeer Peer;
  };
  const TCase Cases[] = {
      {"honest phone", TPeer::Honest},
      {"reveals another nonce", TPeer::OtherNonce},
      {"reveals another key", TPeer::OtherKey},
      {"sends no commitment", TPeer::NoCommitment},
      {"middle grinding nonces", TPeer::GrindingMiddle},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    delete Dialog.data();
    QCoreApplication::processEvents();
    Middle.reset();
    const int WarningsBefore = int(Dialogs.Shown().size());
    TFakeDialPhone::TOptions O;
    O.ConCodeDelayMs = 60000;  // no answer of the phone's user in this test
    if (C.Peer == TPeer::OtherNonce) O.CommitForm = TCommitForm::OtherNonce;
    if (C.Peer == TPeer::OtherKey) O.CommitForm = TCommitForm::OtherKey;
    if (C.Peer == TPeer::NoCommitment) O.CommitForm = TCommitForm::None;
    Phone = std::make_unique<TFakeDialPhone>(O);
    ASSERT_TRUE(Phone->Start());
    quint16 Found = Phone->DiscoveryPort();
    if (C.Peer == TPeer::GrindingMiddle) {
      // Only the middle answers the discovery; behind it is the real phone.
      TDialMiddle::TOptions MO;
      MO.PhonePort = Phone->TcpPort();
      MO.MaxTries = 20000;
      MO.BudgetMs = 8000;
      Middle = std::make_unique<TDialMiddle>(MO);
      ASSERT_TRUE(Middle->Start());
      Found = Middle->DiscoveryPort();
    }
    TKTVRemoteDial::SetDiscoveryTargets({TDialTarget{QHostAddress(QHostAddress::LocalHost), Found}});
    if (C.Peer != TPeer::Honest) Dialogs.QueueAnswer(TDialogButton::Ok);
    TKTVRemoteDial& D = OpenAndDoubleClick();
    ASSERT_TRUE(Dialog);

    if (C.Peer == TPeer::Honest) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return D.SheetShown(); }, 20000));
      EXPECT_TRUE(D.Sheet()->IsComparing());
      ASSERT_EQ(Phone->VerificationCode().size(), 6);
      EXPECT_EQ(D.Sheet()->lblVerificationCode()->text(), S("Bestätigungscode: ") + Phone->VerificationCode().left(3) +
                                                              S(" ") + Phone->VerificationCode().mid(3));
      EXPECT_EQ(int(Dialogs.Shown().size()), WarningsBefore);
      D.Sheet()->pcmdCancelClick();
      continue;
    }
    // The refusal is shown; the pairing left no code, no sheet and no profile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(Dialogs.Shown().size()) > WarningsBefore; }, 20000));
    ASSERT_EQ(int(Dialogs.Shown().size()), WarningsBefore + 1);
    EXPECT_EQ(Dialogs.Shown().last().Line(),
              S("Warning [Ok] ") + TKTVRemoteDial::RefusedText(S("Varnok Dial - Test")) + S(" -> Ok"));
    ASSERT_EQ(Failures.size(), 1);
    EXPECT_TRUE(TDialTethering::BrokeCommitment(Failures[0]));
    EXPECT_FALSE(D.SheetShown());
    EXPECT_TRUE(D.Sheet() == nullptr || D.Sheet()->lblVerificationCode()->text().isEmpty());
    EXPECT_TRUE(D.TetheringManager()->VerificationCode().isEmpty());
    EXPECT_TRUE(D.RemoteProfiles().isEmpty());
    EXPECT_EQ(D.lvProfiles()->topLevelItemCount(), 0);
    EXPECT_TRUE(Phone->ConCodeRequests().isEmpty());
    if (C.Peer == TPeer::GrindingMiddle) {
      EXPECT_GT(Middle->Result().Tries, 0);
    }
  }
}
