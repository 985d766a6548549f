// The dial-profile dialog: the phones it lists, pairing with the stand-in
// phone through the real pairing layer on 127.0.0.1 (discovery sent to the
// stand-ins instead of a broadcast), the sheet's checks and fields, the
// profile buttons, what "Ok" and "Abbrechen" leave in the files, the
// settings dialog's button and pictures. Offscreen, own home, fake message
// dialogs, short timers and no sheet animation.

#include "FakeCredentialStore.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "app/KTV.GUI.Translation.h"
#include "core/KTV.IniFile.h"
#include "gui/KTV.OSX.GUI.Forms.KTVRemoteDial.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Frames.KTVDialAddEdit.h"
#include "services/KTV.Net.DialTethering.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"
#include "tools/fake-dial-phone/TFakeDialPhone.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using S = QString;
using TOptions = TFakeDialPhone::TOptions;

// SetUp writes the first two texts into the language file as messages 165 and 166, and the tests
// compare the message dialogs with the same constants. DeleteAllText is not among the lines SetUp
// writes there. The bytes are UTF-8, so they must go through QString::fromUtf8; read as Latin-1,
// the "ü" would become two characters.
const char IncompleteText[] = "Bitte füllen Sie Name, Host, Port und Kopplungscode aus.";
const char DeleteText[] = "Soll das ausgewählte Profil wirklich gelöscht werden?";
const char DeleteAllText[] = "Sollen wirklich alle Profile gelöscht werden?";

// Fixture for tests that build their own scene in a fixed order: MakeDataModule first, then stored
// profiles and phones, then Open. The helpers below act on Dialog through real mouse events where
// they can, and read back what its lists show. What a test loop leaves in Finished or FPhones it
// has to clear itself.
class DialProfileDialog : public TMainWindowTest {
protected:
  // The data module is not made here: some tests first need a config file or a dark desktop in
  // place, so each test calls MakeDataModule when it is ready.
  void SetUp() override {
    TMainWindowTest::SetUp();
    TServiceConfig::ResetToDefaults();
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    // This is the path that Open and the settings test hand to TTranslationHandling, so the file
    // has to be there before either of them runs.
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n165=") + QString::fromUtf8(IncompleteText) + QStringLiteral("\n166=") +
                   QString::fromUtf8(DeleteText) + QStringLiteral("\n190=") + FatalText() +
                   QStringLiteral("\n191=") + OpenFailedText() + QStringLiteral("\n"))
                      .toUtf8());
    // These setters are static and outlive the fixture. TearDown therefore has to put the long
    // values back, or the next tests in the same process would run with the short ones.
    TKTVRemoteDial::SetScanTimes(700, 250);
    TKTVRemoteDial::SetSheetAnimation(0, 0);
    TKTVDialAddEditFrame::SetConfirmPause(300);
    TfrProperties::SetAnimationLength(0);
  }
  void TearDown() override {
    // The dialogs go first because they hold raw pointers to Store and Translation, which are
    // reset further down. A dialog that has already been freed leaves its QPointer null, and
    // deleting null does nothing.
    delete Dialog.data();
    delete Settings.data();
    QCoreApplication::processEvents();
    TKTVRemoteDial::SetScanTimes(3500, 3000);
    TKTVRemoteDial::SetDiscoveryTargets({});
    TKTVRemoteDial::SetSheetAnimation(500, 300);
    TKTVDialAddEditFrame::SetConfirmPause(3000);
    TfrProperties::SetAnimationLength(300);
    FPhones.clear();
    Translation.reset();
    Store.reset();
    Credentials.reset();
    TServiceConfig::ResetToDefaults();
    TMainWindowTest::TearDown();
  }

  // The data module on a light or dark desktop.
  void MakeDataModule(bool ADark = false) {
    // The appearance is set before Create, so it is already in place while the data module is
    // being made.
    TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(ADark));
    Create();
  }
  // Stand-in phones, all of them discovery targets of the dialogs made next.
  TFakeDialPhone& Phone(TOptions AOptions) {
    // The vector holds pointers, so a reference returned for an earlier phone stays valid when a
    // later call makes the vector grow.
    FPhones.push_back(std::make_unique<TFakeDialPhone>(std::move(AOptions)));
    EXPECT_TRUE(FPhones.back()->Start());
    QList<TDialTarget> Targets;
    // The target list is built anew from all phones started so far: the third call passes three
    // targets, not just the newest one.
    for (const auto& P : FPhones) Targets << TDialTarget{QHostAddress(QHostAddress::LocalHost), P->DiscoveryPort()};
    TKTVRemoteDial::SetDiscoveryTargets(Targets);
    return *FPhones.back();
  }
  // Stored dial profiles (name, host, default) before the dialog opens.
  void StoreProfiles(const QList<std::tuple<S, S, bool>>& AProfiles) {
    TKTVRemoteDialProfiles List;
    for (const auto& [Name, Host, Default] : AProfiles) {
      auto* P = new TKTVRemoteDialProfile;
      P->PhoneName = Name;
      P->Host = Host;
      P->Port = S("40500");
      P->PairingCode = S("11112222");
      P->ConnectionCode = S("APPCODE");
      P->IsDefault = Default;
      List.Add(P);
    }
    TKTVRemoteDialProfilesHelper::SaveToFile(List, ProfileFile());
  }
  // The path comes from a throwaway properties object and not from Store, which is still null
  // before Open. StoreProfiles can therefore write the file ahead of the dialog.
  QString ProfileFile() const { return TPropertiesHandling().KTVRemoteDialProfilesConfigFile(); }
  // The marker keeps a file that cannot be opened apart from an empty one, so a comparison of
  // before and after also notices a file that appears or disappears.
  QByteArray ProfileFileBytes() const {
    QFile F(ProfileFile());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
  }
  std::unique_ptr<TKTVRemoteDialProfiles> FileProfiles() const {
    auto List = std::make_unique<TKTVRemoteDialProfiles>();
    TKTVRemoteDialProfilesHelper::LoadFromFile(*List, ProfileFile());
    return List;
  }
  // The dialog on a store and translation of its own, shown.
  TKTVRemoteDial& Open() {
    // Assigning Store and Translation destroys the previous ones. A test that opens the dialog
    // more than once must have let go of the first dialog by then, since that one still points to
    // them.
    Store = std::make_unique<TPropertiesHandling>();
    Translation = std::make_unique<TTranslationHandling>(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    // Each report of the dialog adds one entry to Finished: true when it was closed with Ok, false
    // otherwise.
    Dialog = TKTVRemoteDial::Show(Translation.get(), Store.get(), [this](bool AChanged) { Finished << AChanged; });
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog.data()));
    return *Dialog;
  }
  // Needs a dialog that has already made its sheet, so call it after the sheet has been opened
  // once. It also works while the sheet is hidden again, which the tests use to read its fields.
  TKTVDialAddEditFrame& Sheet() { return *Dialog->Sheet(); }
  QStringList Rows() {
    QStringList Out;
    for (int I = 0; I < Dialog->lvProfiles()->topLevelItemCount(); ++I)
      Out << Dialog->lvProfiles()->topLevelItem(I)->text(0) + S("@") + Dialog->lvProfiles()->topLevelItem(I)->text(1);
    return Out;
  }
  QStringList Listed() {
    QStringList Out;
    for (int I = 0; I < Dialog->lbAvailibleKTVRemoteDials()->count(); ++I)
      Out << Dialog->lbAvailibleKTVRemoteDials()->item(I)->text();
    return Out;
  }
  // A new profile entered by hand in the sheet and confirmed.
  void AddByHand(const S& AName, const S& AHost, bool ADefault = false) {
    // Port, dial mode and connection code stay as the sheet presets them, so the profile gets port
    // 40500. A failing ASSERT in here ends only this helper; the calling test goes on.
    QTest::mouseClick(Dialog->sbProfilesNew(), Qt::LeftButton);
    ASSERT_TRUE(Dialog->SheetShown());
    Sheet().txtName()->setText(AName);
    Sheet().txtHost()->setText(AHost);
    Sheet().txtPairingCode()->setText(S("445566"));
    Sheet().chkDefault()->setChecked(ADefault);
    Sheet().pcmdOkClick();
  }
  // The dealer sees the same code on both screens and says so.
  void ConfirmCode() {
    // Needs the comparing page. The click on the match button is what lets the dialog ask the
    // phone for its pairing code; until then the phone has had no such request.
    ASSERT_TRUE(Sheet().IsComparing());
    auto* Match = Sheet().findChild<QPushButton*>(QStringLiteral("pcmdCodeMatch"));
    ASSERT_NE(Match, nullptr);
    QTest::mouseClick(Match, Qt::LeftButton);
  }
  void SelectRow(int ARow) {
    QTreeWidget* L = Dialog->lvProfiles();
    L->setCurrentItem(L->topLevelItem(ARow));
  }
  // Double-clicks the listed entry ATtext once the list shows it.
  void DoubleClick(const S& AText) {
    // The list is refilled by discovery rounds, so the item is looked up only after the wait. No
    // events are served between the lookup and the reading of its rectangle, so the pointer cannot
    // go stale in between.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed().contains(AText); }, 20000)) << AText.toStdString();
    QListWidget* L = Dialog->lbAvailibleKTVRemoteDials();
    QListWidgetItem* Item = L->findItems(AText, Qt::MatchExactly).value(0);
    ASSERT_NE(Item, nullptr);
    // visualItemRect gives viewport coordinates, which is why the clicks below go to the viewport
    // and not to the list widget.
    const QPoint At = L->visualItemRect(Item).center();
    // The first press of a double click selects the entry.
    QTest::mouseClick(L->viewport(), Qt::LeftButton, {}, At);
    QTest::mouseDClick(L->viewport(), Qt::LeftButton, {}, At);
  }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  std::unique_ptr<TPropertiesHandling> Store;
  std::unique_ptr<TTranslationHandling> Translation;
  std::vector<std::unique_ptr<TFakeDialPhone>> FPhones;
  // The dialog frees itself after closing. The QPointer turns null then, which lets tests check
  // that it is gone and keeps TearDown from deleting it twice.
  QPointer<TKTVRemoteDial> Dialog;
  QPointer<TfrProperties> Settings;
  QList<bool> Finished;
};

// Checks the filter, the order and the naming of the list in one go: five phones answer, three may
// appear, and each of these is then paired up to the waiting page to read the name and port the
// sheet derived from its text.
TEST_F(DialProfileDialog, ListsOnlyTheAppsPhonesInDiscoveryOrderAndNamesThemWithTheirPort) {
  MakeDataModule();
  struct TCase {
    const char* Text;
    const char* Name;  // nullptr: never listed
    const char* Port;
  };
  // The match is case-sensitive, as the lower-case entry shows. The marker is cut out wherever it
  // stands, and "KTV Dial - " selects port 40400 even next to the other marker: "Werkstatt KTV
  // Dial - Varnok Dial - Handy" loses both and becomes "Werkstatt Handy" with 40400.
  const TCase Cases[] = {
      {"Varnok Dial - Pixel", "Pixel", "40500"},
      {"Android", nullptr, nullptr},
      {"KTV Dial - Phone", "Phone", "40400"},
      {"varnok dial - x", nullptr, nullptr},
      {"Werkstatt KTV Dial - Varnok Dial - Handy", "Werkstatt Handy", "40400"},
  };
  QStringList Expected;
  int Delay = 0;
  for (const TCase& C : Cases) {
    TOptions O;
    O.Text = S(C.Text);
    O.AnswerDelayMs = Delay;  // arrival order = table order
    O.ConCodeDelayMs = 60000;  // no answer while the test looks
    // The phones answer after 0, 30, 60, 90 and 120 ms. The last one is a listed phone, so once
    // three entries are there, the two that must not appear have had their turn as well.
    Delay += 30;
    Phone(O);
    if (C.Name) Expected << S(C.Text);
  }
  TKTVRemoteDial& D = Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Listed().size() == Expected.size(); }, 20000));
  EXPECT_EQ(Listed(), Expected);
  // Cases and FPhones share the index because a phone was also started for the texts that are not
  // listed. Skipping those in the first loop would make FPhones[I] the wrong phone.
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    if (!C.Name) continue;
    SCOPED_TRACE(C.Text);
    DoubleClick(S(C.Text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.SheetShown(); }, 20000));
    ConfirmCode();
    EXPECT_TRUE(Sheet().IsWaiting());
    EXPECT_EQ(Sheet().txtName()->text(), S(C.Name));
    EXPECT_EQ(Sheet().txtPort()->text(), S(C.Port));
    EXPECT_EQ(Sheet().txtHost()->text(), S("127.0.0.1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FPhones[I]->ConCodeRequests().isEmpty(); }, 20000));
    EXPECT_EQ(FPhones[I]->ConCodeRequests(), QStringList{S("getconcode") + KTV::Process::GetUsername()});
    // Cancelling hides the sheet, so that the next phone can be double-clicked. No phone has
    // answered by then, which is why the profile list is still empty after the loop.
    Sheet().pcmdCancelClick();
    EXPECT_FALSE(D.SheetShown());
  }
  EXPECT_TRUE(Rows().isEmpty());
}

// Follows a successful pairing through its three states: comparing, waiting, and the sheet closing
// by itself when the phone's code arrives. Ok is not pressed, so the profile is checked in the
// dialog's own settings and not in the file.
TEST_F(DialProfileDialog, PairingShowsTheCodeAndStoresTheProfileOnThePhonesAnswer) {
  MakeDataModule();
  TOptions O;
  O.ConCode = S("12345678");
  // The phone's user answers long after the sheet shows, however slow the
  // machine: the test reads the waiting page before that.
  O.ConCodeDelayMs = 3000;
  TFakeDialPhone& P = Phone(O);
  TKTVRemoteDial& D = Open();
  DoubleClick(S("Varnok Dial - Test"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return D.SheetShown(); }, 20000));
  // First the phone's code for the dealer to compare, then, once he has
  // confirmed it, the waiting page while the phone asks its user.
  EXPECT_TRUE(Sheet().IsComparing());
  ASSERT_FALSE(P.VerificationCode().isEmpty());
  EXPECT_EQ(Sheet().lblVerificationCode()->text(),
            S("Bestätigungscode: ") + P.VerificationCode().left(3) + S(" ") + P.VerificationCode().mid(3));
  ConfirmCode();
  EXPECT_TRUE(Sheet().IsWaiting());
  EXPECT_TRUE(Rows().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !D.SheetShown(); }, 20000));
  EXPECT_EQ(Rows(), QStringList{S("Test@127.0.0.1")});
  const TKTVRemoteDialProfiles& List = D.fCurProperties->KTVRemoteDialProfiles;
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->PhoneName, S("Test"));
  EXPECT_EQ(List[0]->Host, S("127.0.0.1"));
  EXPECT_EQ(List[0]->Port, S("40500"));
  EXPECT_EQ(List[0]->PairingCode, S("12345678"));
  // Phone took its own copy of O, so O.AppCode still holds the preset code that the phone sends.
  EXPECT_EQ(List[0]->ConnectionCode, O.AppCode);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

// The phone's profile has been received and is kept in RemoteProfiles. The test then calls
// AddProfileFromList directly, once without and once with a selected entry, to show that the
// selection decides whether the profile is taken.
TEST_F(DialProfileDialog, PhoneProfileIsOnlyTakenWhileAnEntryIsChosen) {
  MakeDataModule();
  TOptions O;
  O.ConCodeDelayMs = 60000;  // the phone's user never answers here
  TFakeDialPhone& P = Phone(O);
  TKTVRemoteDial& D = Open();
  DoubleClick(S("Varnok Dial - Test"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return D.SheetShown() && Sheet().IsComparing(); }, 20000));
  ASSERT_EQ(D.RemoteProfiles().size(), 1);
  struct TCase {
    bool Chosen;
    bool Taken;  // the sheet starts a comparison of its own again
  };
  for (const TCase C : {TCase{false, false}, TCase{true, true}}) {
    SCOPED_TRACE(C.Chosen);
    // A discovery may refill the list meanwhile: the entry is chosen now.
    QListWidget* L = D.lbAvailibleKTVRemoteDials();
    ASSERT_TRUE(QTest::qWaitFor([&] { return L->count() == 1; }, 20000));
    // setCurrentItem also selects the entry. clearSelection takes back only the selection and
    // leaves the current item, so the first case shows that a current item alone is not enough.
    L->setCurrentItem(L->item(0));
    if (!C.Chosen) L->clearSelection();
    // A mark on the sheet that a new comparison clears.
    Sheet().lblVerificationCode()->setText(S("mark"));
    D.AddProfileFromList();
    // Without a selection the label still reads "mark", so the comparison gives false. With one,
    // the new comparison has written the phone's code over it and the result is true.
    EXPECT_EQ(Sheet().lblVerificationCode()->text() != S("mark"), C.Taken);
    EXPECT_TRUE(Sheet().IsComparing());
  }
  // Nothing is asked of the phone before the dealer has confirmed the code.
  EXPECT_TRUE(P.ConCodeRequests().isEmpty());
  ConfirmCode();
  // One request is expected although the profile was taken a second time above: restarting the
  // comparison asks the phone for nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return P.ConCodeRequests().size() == 1; }, 20000));
  Sheet().pcmdCancelClick();
}

TEST_F(DialProfileDialog, ARoundThatDoesNotHearThePairingPhoneKeepsItsPairing) {
  // The list is refilled by every discovery round. A round that ends while
  // the pairing runs, without an answer of that phone (lost or late), once
  // took its entry away, and with it the phone's profiles: the dealer's
  // double click came to nothing.
  MakeDataModule();
  TOptions O;
  O.ConCodeDelayMs = 60000;
  TFakeDialPhone& P = Phone(O);
  // Holding the hello freezes the pairing after the connection is made and before there is a code
  // to show. This gives the test a stretch of time in which discovery rounds can end while the
  // pairing runs.
  P.HoldHellos(true);
  TKTVRemoteDial& D = Open();
  auto* Tethering = D.findChild<TDialTethering*>();
  ASSERT_NE(Tethering, nullptr);
  // The held hello must not run into the handshake's time-out on a busy machine.
  Tethering->SetTimeouts(60000, 60000);
  bool Silent = false;
  int SilentRounds = 0;
  QStringList ListedAfterSilentRounds;
  QObject::connect(Tethering, &TDialTethering::DiscoveryEnded, &D, [&](const QList<TDialManager>& AFound) {
    // Counts only rounds that end without any phone after Silent has been set, so earlier rounds
    // and late answers do not count.
    if (!Silent || !AFound.isEmpty()) return;
    ++SilentRounds;
    // Read once the dialog has taken the round.
    QTimer::singleShot(0, &D, [&] { ListedAfterSilentRounds = Listed(); });
  });
  DoubleClick(S("Varnok Dial - Test"));
  // The phone may fall silent only once it has a connection. Before that, the entry has to stay
  // listed for the double click and the pairing has to get under way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return P.HasConnection(); }, 20000));
  P.SetAnswersDiscovery(false);
  Silent = true;
  // A round sent before the phone fell silent may still be answered: two
  // rounds without it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SilentRounds >= 2; }, 20000));
  // The wait can end before the zero timer of the second round has fired. This turn lets it run,
  // so that ListedAfterSilentRounds belongs to that round.
  QCoreApplication::processEvents();
  EXPECT_EQ(ListedAfterSilentRounds, QStringList{S("Varnok Dial - Test")});
  EXPECT_FALSE(D.SheetShown());
  P.HoldHellos(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return D.SheetShown() && Sheet().IsComparing(); }, 20000));
  EXPECT_EQ(Sheet().lblVerificationCode()->text(),
            S("Bestätigungscode: ") + P.VerificationCode().left(3) + S(" ") + P.VerificationCode().mid(3));
  // Once the pairing has ended, a silent round empties the list again.
  const int Rounds = SilentRounds;
  // Rounds was read just now, so an earlier silent round cannot satisfy the wait. It takes one
  // that ended after the pairing and left the list empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SilentRounds > Rounds && ListedAfterSilentRounds.isEmpty(); }, 20000));
  Sheet().pcmdCancelClick();
}

// A refusal by the phone's user is no error message: the sheet stays on the waiting page for the
// confirm pause, then turns to the edit page with the pairing code empty, and no profile is added.
TEST_F(DialProfileDialog, PhoneThatSaysNoLeavesTheEditPageWithoutPairingCode) {
  MakeDataModule();
  TOptions O;
  O.Deny = true;
  Phone(O);
  TKTVRemoteDial& D = Open();
  DoubleClick(S("Varnok Dial - Test"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return D.SheetShown(); }, 20000));
  ConfirmCode();
  // The page is read in the same turn that finds the pause running: no
  // event served in between can end it.
  bool WaitingInThePause = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!D.SheetShown() || !Sheet().ConfirmPending()) return false;
        WaitingInThePause = Sheet().IsWaiting();
        return true;
      },
      20000));
  EXPECT_TRUE(WaitingInThePause);  // the pause runs on the waiting page
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Sheet().IsWaiting(); }, 20000));
  EXPECT_TRUE(D.SheetShown());
  EXPECT_EQ(Sheet().txtPairingCode()->text(), S(""));
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_EQ(D.fCurProperties->KTVRemoteDialProfiles.Count(), 0);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

// Goes through the four required fields, leaving one empty at a time. The connection code is left
// empty in every pass and is not among the fields the warning names.
TEST_F(DialProfileDialog, SheetOkWithAnEmptyFieldWarnsAndAddsNothing) {
  MakeDataModule();
  TKTVRemoteDial& D = Open();
  int Warnings = 0;
  for (const char* Empty : {"txtName", "txtHost", "txtPort", "txtPairingCode"}) {
    SCOPED_TRACE(Empty);
    QTest::mouseClick(D.sbProfilesNew(), Qt::LeftButton);
    Sheet().txtName()->setText(S("Handy"));
    Sheet().txtHost()->setText(S("192.168.1.20"));
    Sheet().txtPairingCode()->setText(S("123"));
    // Cleared last, so that exactly one field is empty. The port needs this too, because the sheet
    // opens with 40500 already in it.
    Sheet().findChild<QLineEdit*>(QLatin1String(Empty))->clear();
    // The answer is queued before the click, so it is waiting when the warning comes up.
    Dialogs.QueueAnswer(TDialogButton::Ok);
    QTest::mouseClick(Sheet().findChild<QPushButton*>(QStringLiteral("pcmdOk")), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Warnings grows by one with each pass, so this expects exactly one new warning per empty
    // field, four in the end.
    ASSERT_EQ(Dialogs.Shown().size(), ++Warnings);
    EXPECT_EQ(Dialogs.Shown().last().Line(), S("Warning [Ok] ") + QString::fromUtf8(IncompleteText) + S(" -> Ok"));
    EXPECT_TRUE(D.SheetShown());
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(D.fCurProperties->KTVRemoteDialProfiles.Count(), 0);
    Sheet().pcmdCancelClick();
  }
}

TEST_F(DialProfileDialog, OnlyOkWritesTheProfiles) {
  enum class TClose { Abort, CloseButton, Ok };
  for (const TClose How : {TClose::Abort, TClose::CloseButton, TClose::Ok}) {
    SCOPED_TRACE(int(How));
    // From the second pass on, the data module of the pass before still exists and has to go
    // before MakeDataModule makes the next one.
    if (FDM) Destroy();
    MakeDataModule();
    StoreProfiles({{S("Alt"), S("10.0.0.1"), true}});
    const QByteArray Before = ProfileFileBytes();
    TKTVRemoteDial& D = Open();
    AddByHand(S("Eins"), S("10.0.0.2"));
    AddByHand(S("Zwei"), S("10.0.0.3"));
    AddByHand(S("Drei"), S("10.0.0.4"));
    // One stored profile and three entered by hand. They are in the dialog's rows now, whichever
    // way it is closed afterwards.
    EXPECT_EQ(Rows().size(), 4);
    if (How == TClose::Abort) QTest::mouseClick(D.pCmdAbort(), Qt::LeftButton);
    else if (How == TClose::CloseButton) D.close();
    else QTest::mouseClick(D.pcmdOk(), Qt::LeftButton);
    // Closing reports at once and ends the search for phones. The dialog is
    // freed by the next event turn, so D is only used before that.
    ASSERT_EQ(Finished.size(), 1);
    EXPECT_EQ(Finished.first(), How == TClose::Ok);
    EXPECT_FALSE(D.tmrScan()->isActive());
    EXPECT_FALSE(D.TetheringManager()->IsDiscovering());
    if (How != TClose::Ok) {
      // Comparing bytes instead of loaded profiles also catches a file that was rewritten with the
      // same profiles in another form.
      EXPECT_EQ(ProfileFileBytes(), Before);
    } else {
      const auto List = FileProfiles();
      QStringList Names;
      for (int I = 0; I < List->Count(); ++I) Names << (*List)[I]->PhoneName + S("@") + (*List)[I]->Host;
      EXPECT_EQ(Names, (QStringList{S("Alt@10.0.0.1"), S("Eins@10.0.0.2"), S("Zwei@10.0.0.3"), S("Drei@10.0.0.4")}));
    }
    Finished.clear();
    // Delivers just the pending deletions. After this line D refers to a dialog that no longer
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the dialog is freed
    EXPECT_TRUE(Dialog.isNull());
  }
}

// Shows that the default flag is handled differently for edited and new profiles. Editing clears
// no other flag, so two profiles can be default at once, and GetDefaultProfileIndex then returns
// the first. Adding a new default clears the flag of all the others.
TEST_F(DialProfileDialog, NewDefaultsClearTheOthersEditedDefaultsDoNot) {
  MakeDataModule();
  StoreProfiles({{S("A"), S("10.0.0.1"), false}, {S("B"), S("10.0.0.2"), false}});
  TKTVRemoteDial& D = Open();
  // Edited with the box: both keep it, the first counts.
  for (int Row : {0, 1}) {
    SelectRow(Row);
    QTest::mouseClick(D.sbProfilesEdit(), Qt::LeftButton);
    ASSERT_TRUE(D.SheetShown());
    EXPECT_EQ(Sheet().txtHost()->text(), S("10.0.0.%1").arg(Row + 1));
    Sheet().chkDefault()->setChecked(true);
    Sheet().txtName()->setText(S("Neu") + QString::number(Row));
    Sheet().pcmdOkClick();
  }
  EXPECT_EQ(Rows(), (QStringList{S("Neu0@10.0.0.1"), S("Neu1@10.0.0.2")}));
  // A reference into the dialog's settings, not a copy, so it also shows the two profiles added
  // further down.
  const TKTVRemoteDialProfiles& List = D.fCurProperties->KTVRemoteDialProfiles;
  EXPECT_TRUE(List[0]->IsDefault);
  EXPECT_TRUE(List[1]->IsDefault);
  EXPECT_EQ(TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(List), 0);
  // Two new ones with the box: only the last is default.
  AddByHand(S("C"), S("10.0.0.3"), true);
  AddByHand(S("D"), S("10.0.0.4"), true);
  ASSERT_EQ(List.Count(), 4);
  // C was default after its own entry and lost the flag when D was added, so the loop covers index
  // 2 as well as the two edited profiles.
  for (int I = 0; I < 3; ++I) EXPECT_FALSE(List[I]->IsDefault) << I;
  EXPECT_TRUE(List[3]->IsDefault);
}

// Edit and Delete depend on a selected row, Delete All on there being any rows. The test follows
// these states through a refusal, single deletions down to an empty list, and the removal of all
// rows.
TEST_F(DialProfileDialog, DeleteButtonsAskAndFollowTheRows) {
  MakeDataModule();
  StoreProfiles({{S("A"), S("10.0.0.1"), false}, {S("B"), S("10.0.0.2"), false}});
  TKTVRemoteDial& D = Open();
  EXPECT_FALSE(D.sbProfilesEdit()->isEnabled());
  EXPECT_FALSE(D.sbProfilesDelete()->isEnabled());
  EXPECT_TRUE(D.sbProfilesDeleteAll()->isEnabled());
  // No keeps the row.
  SelectRow(0);
  EXPECT_TRUE(D.sbProfilesEdit()->isEnabled());
  EXPECT_TRUE(D.sbProfilesDelete()->isEnabled());
  Dialogs.QueueAnswer(TDialogButton::No);
  QTest::mouseClick(D.sbProfilesDelete(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows().size(), 2);
  EXPECT_EQ(Dialogs.Shown().last().Line(), S("Confirmation [Yes|No] ") + QString::fromUtf8(DeleteText) + S(" -> No"));
  // Yes removes it, row and profile.
  Dialogs.QueueAnswer(TDialogButton::Yes);
  QTest::mouseClick(D.sbProfilesDelete(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows(), QStringList{S("B@10.0.0.2")});
  ASSERT_EQ(D.fCurProperties->KTVRemoteDialProfiles.Count(), 1);
  EXPECT_EQ(D.fCurProperties->KTVRemoteDialProfiles[0]->PhoneName, S("B"));
  // The selection does not pass on to the row that remains, so B has to be selected before it can
  // be deleted.
  EXPECT_FALSE(D.sbProfilesDelete()->isEnabled());
  EXPECT_TRUE(D.sbProfilesDeleteAll()->isEnabled());
  SelectRow(0);
  Dialogs.QueueAnswer(TDialogButton::Yes);
  QTest::mouseClick(D.sbProfilesDelete(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_FALSE(D.sbProfilesDeleteAll()->isEnabled());

  // Delete all: No keeps everything, Yes clears it.
  AddByHand(S("C"), S("10.0.0.3"));
  AddByHand(S("E"), S("10.0.0.5"));
  EXPECT_TRUE(D.sbProfilesDeleteAll()->isEnabled());
  Dialogs.QueueAnswer(TDialogButton::No);
  QTest::mouseClick(D.sbProfilesDeleteAll(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Rows().size(), 2);
  EXPECT_EQ(Dialogs.Shown().last().Text, QString::fromUtf8(DeleteAllText));
  Dialogs.QueueAnswer(TDialogButton::Yes);
  QTest::mouseClick(D.sbProfilesDeleteAll(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_EQ(D.fCurProperties->KTVRemoteDialProfiles.Count(), 0);
  EXPECT_FALSE(D.sbProfilesDeleteAll()->isEnabled());
  EXPECT_FALSE(D.sbProfilesDelete()->isEnabled());
}

TEST_F(DialProfileDialog, SwitchesAreShownAndWrittenByOk) {
  struct TCase {
    const char* Stored;  // showprofileselection, ipsync
    bool Ok;
  };
  // Each case flips both switches. With Ok, a stored 0 becomes 1 and a stored 1 becomes 0; with
  // abort, a stored 0 stays 0 although the boxes were ticked.
  for (const TCase C : {TCase{"0", true}, TCase{"1", true}, TCase{"0", false}}) {
    SCOPED_TRACE(std::string(C.Stored) + (C.Ok ? " ok" : " abort"));
    if (FDM) Destroy();
    // Written before the data module and the dialog's store are made, so that both start from
    // these values.
    WriteConfig(QByteArray("[telecom]\nshowprofileselection=") + C.Stored + "\nipsync=" + C.Stored + "\n");
    MakeDataModule();
    const bool Was = QByteArray(C.Stored) == "1";
    TKTVRemoteDial& D = Open();
    EXPECT_EQ(D.pchkShowProfileSelection()->isChecked(), Was);
    EXPECT_EQ(D.pchkEnableIPSync()->isChecked(), Was);
    D.pchkShowProfileSelection()->setChecked(!Was);
    D.pchkEnableIPSync()->setChecked(!Was);
    QTest::mouseClick(C.Ok ? D.pcmdOk() : D.pCmdAbort(), Qt::LeftButton);
    QCoreApplication::processEvents();
    const TKTVIniFile Ini(ConfigFile());
    const S Expected = (C.Ok ? !Was : Was) ? S("1") : S("0");
    EXPECT_EQ(Ini.ReadString(S("telecom"), S("showprofileselection"), S("<none>")), Expected);
    EXPECT_EQ(Ini.ReadString(S("telecom"), S("ipsync"), S("<none>")), Expected);
    Finished.clear();
    QCoreApplication::processEvents();
  }
}

TEST_F(DialProfileDialog, CodeFieldsTakeWhatTheyMayAndTheSheetStartsAsGiven) {
  MakeDataModule();
  TKTVRemoteDial& D = Open();
  QTest::mouseClick(D.sbProfilesNew(), Qt::LeftButton);
  // F is used again after the sheet has closed and reopened, so this test relies on the dialog
  // keeping the same sheet object.
  TKTVDialAddEditFrame& F = Sheet();
  EXPECT_EQ(F.txtPort()->text(), S("40500"));
  EXPECT_EQ(F.cboDialMode()->currentIndex(), 0);
  EXPECT_FALSE(F.chkDefault()->isChecked());
  EXPECT_EQ(F.txtName()->placeholderText(), S("Gerätename Ihrer Wahl"));
  EXPECT_EQ(F.txtHost()->placeholderText(), S("Host / IP-Adresse Ihres Gerätes"));
  // Typed key by key because QLineEdit::setText does not apply a validator. The connection code is
  // turned into upper case, and the pairing code drops the letter: "1a" leaves "1".
  QTest::keyClicks(F.txtConnectionCode(), S("abc"));
  EXPECT_EQ(F.txtConnectionCode()->text(), S("ABC"));
  QTest::keyClicks(F.txtPairingCode(), S("1a"));
  EXPECT_EQ(F.txtPairingCode()->text(), S("1"));
  // The dial mode and the codes go into the new profile.
  F.txtName()->setText(S("Büro"));
  F.txtHost()->setText(S("büro.local"));
  F.cboDialMode()->setCurrentIndex(2);
  F.pcmdOkClick();
  ASSERT_EQ(D.fCurProperties->KTVRemoteDialProfiles.Count(), 1);
  const TKTVRemoteDialProfile& P = *D.fCurProperties->KTVRemoteDialProfiles[0];
  EXPECT_EQ(P.ConnectionCode, S("ABC"));
  EXPECT_EQ(P.PairingCode, S("1"));
  EXPECT_EQ(P.DialMode, 2);
  EXPECT_EQ(P.Port, S("40500"));
  // The sheet hides the codes of the last profile when it opens for a new one.
  QTest::mouseClick(D.sbProfilesNew(), Qt::LeftButton);
  EXPECT_EQ(F.txtConnectionCode()->text(), S(""));
  EXPECT_EQ(F.cboDialMode()->currentIndex(), 0);
}

TEST_F(DialProfileDialog, SheetLooksAsTheDesktopSays) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark);
    if (FDM) Destroy();
    MakeDataModule(Dark);
    TKTVRemoteDial& D = Open();
    QTest::mouseClick(D.sbProfilesNew(), Qt::LeftButton);
    TStandEntry* E = D.SheetEntry();
    ASSERT_NE(E, nullptr);
    const QColor Fill = QColor::fromRgba(Dark ? 0xFF292929u : 0xFFE0E0E0u);
    EXPECT_EQ(E->ContentBackground()->palette().color(QPalette::Window), Fill);
    QColor Dim = Fill;
    // An alpha of 89 out of 255 is about 35 percent, so the dialog shows through around the sheet
    // in its own fill colour.
    Dim.setAlpha(89);
    EXPECT_EQ(E->Background()->palette().color(QPalette::Window), Dim);
    // With the dialog at 500 by 337, the margins leave a sheet 500 - 170 = 330 wide that starts at
    // the top edge, and 337 - 270 = 67 free below it.
    EXPECT_EQ(E->Margins(), QMargins(85, 0, 85, D.height() - 270));
    EXPECT_EQ(E->ContentBackground()->geometry(), QRect(85, 0, D.width() - 170, TKTVRemoteDial::SheetHeight));
    EXPECT_EQ(D.size(), QSize(500, 337));
    D.reject();
    Finished.clear();
    QCoreApplication::processEvents();
  }
}

TEST_F(DialProfileDialog, SettingsButtonOpensTheDialOnTheSettingsServices) {
  MakeDataModule();
  Store = std::make_unique<TPropertiesHandling>();
  Translation = std::make_unique<TTranslationHandling>(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
  // Made without a parent, so the fixture has to free it. Its two services are set before open,
  // and the dial dialog must later hold these same objects.
  Settings = new TfrProperties;
  Settings->fTranslationHandling = Translation.get();
  Settings->fPropertiesHandling = Store.get();
  Settings->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Settings.data()));
  Settings->SelectPage(TfrProperties::tiTelecommunication);
  auto* Button = Settings->Ctl<QToolButton>("cmdKTVDialSettings");
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(Button->toolTip(), S("Varnok Dial Einstellungen anzeigen"));
  EXPECT_EQ(TKTVRemoteDial::Current(), nullptr);
  QTest::mouseClick(Button, Qt::LeftButton);
  // The button made this dialog, not Open, so it is fetched here. From now on TearDown can delete
  // it before the settings dialog that is its parent.
  Dialog = TKTVRemoteDial::Current();
  ASSERT_NE(Dialog.data(), nullptr);
  EXPECT_EQ(Dialog->fPropertiesHandling, Store.get());
  EXPECT_EQ(Dialog->fTranslationHandling, Translation.get());
  EXPECT_EQ(Dialog->parentWidget(), Settings.data());
  EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog.data()));
  EXPECT_EQ(Dialog->windowTitle(), S("Varnok - Varnok Dial (App)"));
  Dialog->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(TKTVRemoteDial::Current(), nullptr);
}

// Saves the dialog in four states, light and dark: the lists, the edit sheet, the comparing page
// and the waiting page. It compares no pictures; it fails only when one of these states is not
// reached.
TEST_F(DialProfileDialog, Screenshot) {
  for (const bool Dark : {false, true}) {
    if (FDM) Destroy();
    // Phone builds the targets from everything in FPhones. Without this, the dark pass would
    // search for the phones of the light pass too, and the wait for exactly two entries could
    // fail.
    FPhones.clear();
    MakeDataModule(Dark);
    StoreProfiles({{S("iPhone Verkauf"), S("192.168.178.34"), true}, {S("Pixel Werkstatt"), S("192.168.178.51"), false}});
    for (const char* Text : {"Varnok Dial - iPhone Verkauf", "KTV Dial - Galaxy S9"}) {
      TOptions O;
      O.Text = S(Text);
      // A late answer keeps the waiting page up while its picture is taken; an early one would
      // close the sheet.
      O.ConCodeDelayMs = 60000;
      Phone(O);
    }
    TKTVRemoteDial& D = Open();
    D.move(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed().size() == 2; }, 20000));
    SelectRow(0);
    QCoreApplication::processEvents();
    const S Suffix = Dark ? S("-dark") : S();
    TScreenshot::Save(D, S("dialog") + Suffix);
    QTest::mouseClick(D.sbProfilesEdit(), Qt::LeftButton);
    QCoreApplication::processEvents();
    TScreenshot::Save(D, S("edit-sheet") + Suffix);
    // The edit sheet has to be closed before the double click, so that the next sheet shown is the
    // one of the pairing.
    Sheet().pcmdCancelClick();
    DoubleClick(S("Varnok Dial - iPhone Verkauf"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return D.SheetShown() && Sheet().IsComparing(); }, 20000));
    QCoreApplication::processEvents();
    TScreenshot::Save(D, S("comparing") + Suffix);
    ConfirmCode();
    QCoreApplication::processEvents();
    TScreenshot::Save(D, S("waiting") + Suffix);
    D.reject();
    Finished.clear();
    QCoreApplication::processEvents();
  }
}

}  // namespace
