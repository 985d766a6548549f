// The parallel-search form on screen (offscreen, no opening delays): what the
// show routine fills, the checks before a search, one search at a time
// against a fake search service, the hand-over of the hits to the host, a
// form closed or freed while its search runs, a search loaded through the
// window's access, and pictures of both pages.

#include "../services/ReplyParserFixture.h"
#include "DarkPalette.h"
#include "FakeDialogs.h"
#include "FakeServiceServer.h"
#include "gui/KTV.App.ParallelSearchForm.h"
#include "gui/KTV.App.ParallelSearchFormAccess.h"
#include "services/search/KTV.Data.ParallelSearch.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/masks/KTV.Masks.Widgets.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "MaskVocabularyFolder.h"
#include "Screenshot.h"
#include "ServiceFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// Records what the form hands to the program.
class TRecordingHost final : public IParallelSearchHost {
public:
  // Keeps only the ids, one list per call, so Shown.size() tells how often the form handed over
  // and no record points into the form's own hits, which may be gone when a test looks.
  void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) override {
    QStringList IDs;
    for (int I = 0; I < AHits.Count(); ++I) IDs << AHits[I]->IntID;
    Shown.push_back(IDs);
  }
  void SetLastParallelSearch(const TKFZSearchEntry& ASearch) override {
    // An own copy, since the sheet closes after the hand-over and the tests read the search
    // afterwards. The const_cast is there because Assign takes a non-const pointer.
    auto Copy = std::make_unique<TKFZSearchEntry>();
    Copy->Assign(const_cast<TKFZSearchEntry*>(&ASearch));
    LastSearches.push_back(std::move(Copy));
  }
  double UserLat() override { return 52.52; }
  double UserLon() override { return 13.40; }
  bool AlphabeticalModelSort() override { return false; }
  // Answers with the number itself, so a test sees which message was asked for: 71 gives "MSG71".
  // Only 72 gets a text with a %s to fill in.
  QString GetMSG(int ANumber) const override {
    return ANumber == 72 ? u"Fehler in %s"_s : u"MSG%1"_s.arg(ANumber);
  }
  // Appends on every call, so comparing the whole list with one name also proves that the form was
  // translated exactly once.
  void TranslateForm(ITranslatableForm& AForm) override { Translated << AForm.Name(); }
  TServiceJobs* Jobs() override { return FJobs; }
  TKTVProxySetting ProxySettings() override { return {}; }

  // Not owned. The fixture sets it once its job runner exists and clears it in TearDown.
  TServiceJobs* FJobs = nullptr;
  std::vector<QStringList> Shown;
  std::vector<std::unique_ptr<TKFZSearchEntry>> LastSearches;
  QStringList Translated;
};

// Two hits from different platforms; the hand-over is checked against the ids A1 and A2 in this
// order.
const QByteArray TwoAds = R"([{"intid":"A1","platform":"2","price":"10000","carlabel":"Audi"},)"
                          R"({"intid":"A2","platform":"5","price":"12500","carlabel":"Audi"}])";

// A reply with status 200. A delay holds it back, so that a test can act while the search is still
// under way.
TFakeReply Json(const QByteArray& ABody, int ADelayMs = 0) { return TFakeReply{200, "application/json", ABody, ADelayMs}; }

class ParallelSearchForm : public TServiceFixture {
protected:
  // The resources must be in place before the labels, geodata and vocabulary are written into
  // them, and the fake server must have its address before the service configuration can point at
  // it.
  void SetUp() override {
    TServiceFixture::SetUp();
    TMaskTimings::None();
    Resources.Install();
    // A fatal assertion inside a called function returns from that function only, so SetUp has to
    // look for the failure itself before it writes into a folder that may not be there.
    if (HasFatalFailure()) return;
    Resources.WriteLabels();
    Resources.WriteGeodata();
    WriteMaskVocabulary(Resources.Resource("ktvdata.db"));
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{u"search"_s, Server.Origin()}}, {});
    // The runner reports through the fixture's inbox, which the tests serve by running events; a
    // finished job therefore changes nothing in a form until a test lets events through.
    Jobs = std::make_unique<TServiceJobs>(Inbox());
    Host.FJobs = Jobs.get();
    StandHost.resize(1100, 760);
    Stand = new TFormStand(&StandHost);
  }
  // Takes down in reverse: the stand goes while the job runner and host still exist, then the
  // runner, then the resources. Stand is null when SetUp stopped early, and deleting null does
  // nothing. Designed() undoes the None() of SetUp, as the timings would otherwise stay changed
  // for later tests.
  void TearDown() override {
    delete Stand;
    Jobs.reset();
    Host.FJobs = nullptr;
    Resources.Uninstall();
    TMaskTimings::Designed();
    TServiceFixture::TearDown();
  }

  // A form shown in the stand and started as the window starts it.
  TKFZParallelSearch* Open(const TKFZSearchEntry* ALoad = nullptr, const std::function<void(QWidget&)>& ABeforeInit = {}) {
    auto* Form = new TKFZParallelSearch(Host, Dialogs, &StandHost);
    // The search is handed over before the form is shown and initialised, so DoInit already finds
    // it. A test that passes one calls InstallParallelSearchFormAccess first.
    if (ALoad) TParallelSearchFormAccess::LoadSearch(Form, *ALoad);
    // The last chance to change the form before DoInit runs; the test of the waiting models uses
    // it to lengthen tmrModels before that timer can start.
    if (ABeforeInit) ABeforeInit(*Form);
    TStandEntry* Entry = Stand->Show(Form);
    Form->DoInit();
    // Ties the form to its stand entry, which exists only after Show. The hits test relies on
    // this: the entry is gone once the form has finished.
    AttachParallelSearchForm(*Form, Entry);
    StandHost.show();
    Settle();
    return Form;
  }
  // Several rounds, because handling one event can post the next. The deferred deletes are sent
  // explicitly, since processEvents alone does not carry out a deleteLater; without them a closed
  // form would still seem alive to a QPointer.
  static void Settle() {
    for (int I = 0; I < 3; ++I) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  template <class W>
  static W* Child(QWidget& AForm, const char* AName) {
    // Looks the control up by object name and type, at any depth. EXPECT and not ASSERT, because
    // ASSERT cannot be used in a function that returns a value; the failure names the control and
    // the caller receives null.
    W* Found = AForm.findChild<W*>(QLatin1String(AName));
    EXPECT_NE(Found, nullptr) << AName;
    return Found;
  }
  static QString Status(QWidget& AForm) { return Child<QLabel>(AForm, "lblPSStatus")->text(); }
  static QWidget* Page(QWidget& AForm) { return Child<QStackedWidget>(AForm, "tcMain")->currentWidget(); }
  static void Search(QWidget& AForm) { Child<QPushButton>(AForm, "pcmdSave")->click(); }
  // Waits until the search's job has ended and its report was served.
  void Finish() {
    // A timeout ends only this helper, not the test that called it, which goes on to its own
    // checks.
    ASSERT_TRUE(Jobs->WaitAll(20000));
    Settle();
  }

  TReplyResources Resources;
  TFakeServiceServer Server;
  std::unique_ptr<TServiceJobs> Jobs;
  TRecordingHost Host;
  TFakeDialogs Dialogs;
  // Declared after Host and Dialogs and therefore destroyed before them: a form that is still a
  // child of this widget holds references to both and must not outlive them.
  QWidget StandHost;
  TFormStand* Stand = nullptr;
};

// Opened without a saved search, so every value checked here is a default of the form.
TEST_F(ParallelSearchForm, TheShowRoutineFillsTheListsAndTranslatesTheForm) {
  TKFZParallelSearch* Form = Open();
  EXPECT_EQ(Form->windowTitle(), u"Varnok Zuro - Suche definieren");
  EXPECT_EQ(Host.Translated, QStringList{u"KFZParallelSearch"_s});
  auto* Make = Child<QComboBox>(*Form, "pecboCarlabel");
  ASSERT_GT(Make->count(), 0);
  EXPECT_EQ(Make->itemText(0), u"Alle");
  EXPECT_EQ(Make->currentText(), u"Alle");
  auto* Age = Child<QComboBox>(*Form, "pcboDaysOld");
  QStringList AgeTexts;
  for (int I = 0; I < Age->count(); ++I) AgeTexts << Age->itemText(I);
  // The order matters beyond this test: the hits test picks position 4 and expects "seit 7 Tagen".
  EXPECT_EQ(AgeTexts, (QStringList{u"beliebig"_s, u"seit 1 Tag"_s, u"seit 2 Tagen"_s, u"seit 3 Tagen"_s,
                                   u"seit 7 Tagen"_s, u"seit 14 Tagen"_s, u"seit 30 Tagen"_s}));
  EXPECT_EQ(Age->currentText(), u"beliebig");
  auto* Order = Child<QComboBox>(*Form, "pcboSortFilter");
  ASSERT_EQ(Order->count(), 2);
  EXPECT_EQ(Order->itemText(0), u"Preis");
  EXPECT_EQ(Order->itemText(1), u"Datum");
  // The default is the second entry, not the first; the hits test finds it again as order 1 in the
  // request.
  EXPECT_EQ(Order->currentText(), u"Datum");
  EXPECT_EQ(Child<QLineEdit>(*Form, "txtFuel")->text(), u"[beliebig]");
  // Countries are the exception among the lists: they start on entry 1, Deutschland, not on the
  // "any" row at entry 0.
  EXPECT_EQ(Child<QLineEdit>(*Form, "txtCountries")->text(), u"[Deutschland]");
  EXPECT_EQ(Child<QComboBox>(*Form, "pecboPowerFrom")->currentText(), u"beliebig");
  EXPECT_EQ(Child<QComboBox>(*Form, "pecboOfferor")->currentText(), u"Alle Anbieter");
  EXPECT_TRUE(Child<QWidget>(*Form, "lMain")->isVisible());
  EXPECT_FALSE(Child<QProgressBar>(*Form, "aiLoading")->isVisible());
  EXPECT_EQ(Page(*Form), Child<QWidget>(*Form, "tiMask"));
  // Every control by its component name, with its caption.
  for (const char* Name : {"tiSearch", "pgGeneralData", "pgSpecial", "pgMisc", "pcboModel", "lbModels", "popModels",
                           "txtBuild", "lbBuild", "txtColor", "lbColor", "lbCountries", "pecboCostsTo",
                           "pecboKilometerFrom", "pecboConstructionYearFrom", "pecboConstructionYearTo",
                           "pecboShowCrashCars", "pcboGear", "pecboEmissionClass", "peTextSearch",
                           "pecboPostalRadius", "pePostalcode", "aniPPSearch", "pchkSportPackage", "pchkAirCondition"})
    EXPECT_NE(Form->findChild<QWidget*>(QLatin1String(Name)), nullptr) << Name;
  EXPECT_EQ(Child<QPushButton>(*Form, "pcmdSave")->text(), u"Suchen");
  EXPECT_TRUE(Child<QPushButton>(*Form, "pcmdSave")->isDefault());
  EXPECT_EQ(Child<QPushButton>(*Form, "pcmdAbort")->text(), u"Abbrechen");
  EXPECT_EQ(Child<QPushButton>(*Form, "cmdSearchBack")->text(), u"Zurück");
  // isVisibleTo asks whether the control would show if the form did, so the answer does not hang
  // on the form itself being on screen.
  EXPECT_FALSE(Child<QPushButton>(*Form, "cmdSearchBack")->isVisibleTo(Form));
  EXPECT_FALSE(Child<QCheckBox>(*Form, "pchkIsMetallic")->isVisibleTo(Form));
  EXPECT_FALSE(Child<QLabel>(*Form, "TntLabel1")->isVisibleTo(Form));
  // The pause between the result text and the hand-over of the hits. Tests that need the
  // hand-over, or its absence, shorten it on their own form.
  EXPECT_EQ(Child<QTimer>(*Form, "tmrDoClose")->interval(), 2500);
  EXPECT_EQ(Child<QTimer>(*Form, "tmrModels")->interval(), 150);
}

TEST_F(ParallelSearchForm, AListClosedEmptyFallsBackCountriesOnTheirSecondEntry) {
  TKFZParallelSearch* Form = Open();
  const struct {
    const char* Field;
    const char* List;
    int Unchecked;  // the entry checked now
    const char16_t* Shown;
  } Cases[] = {{"txtCountries", "lbCountries", 1, u"[Deutschland]"}, {"txtFuel", "lbFuel", 0, u"[beliebig]"}};
  for (const auto& C : Cases) {
    // The cast is unchecked, so every field named in Cases has to be a TMultiChoiceField.
    auto* Field = static_cast<TMultiChoiceField*>(Child<QLineEdit>(*Form, C.Field));
    auto* List = Child<QListWidget>(*Form, C.List);
    Field->TogglePopup();
    ASSERT_TRUE(Field->Popup()->isVisible()) << C.Field;
    List->item(C.Unchecked)->setCheckState(Qt::Unchecked);
    // Proves that nothing else was checked, so the list really closes empty. Were another entry
    // still checked, the fallback would not be tested.
    for (int I = 0; I < List->count(); ++I) ASSERT_EQ(List->item(I)->checkState(), Qt::Unchecked) << C.Field << I;
    // Closing the popup is what settles the list: the fallback entry is checked again and the
    // field's text follows, entry 1 for the countries and entry 0 for the fuel.
    Field->Popup()->hide();
    EXPECT_EQ(Field->text(), QString::fromUtf16(C.Shown)) << C.Field;
    EXPECT_EQ(List->item(C.Unchecked)->checkState(), Qt::Checked) << C.Field;
  }
}

TEST_F(ParallelSearchForm, ARefusedInputShowsItsMessageAndSendsNothing) {
  TKFZParallelSearch* Form = Open();
  // A reply with hits stands ready, so a search that slipped past the check would run normally and
  // give itself away in the request count.
  Server.SetReply("POST", AssetSearchPath, Json(TwoAds));
  Child<QLineEdit>(*Form, "pePostalcode")->setText(u"10115"_s);
  // The answer has to be queued before the click that raises the message. One is queued for each
  // of the two attempts.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Search(*Form);
  // Return in a field searches as the default button does.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  QTest::keyClick(Child<QLineEdit>(*Form, "pePostalcode"), Qt::Key_Return);
  ASSERT_TRUE(ServeEventsUntil([&] { return Dialogs.Shown().size() >= 2; }, 15000)) << "the second warning did not come";
  ServeEventsFor(200);  // nothing more: no third message, no request
  ASSERT_EQ(Dialogs.Shown().size(), 2);
  for (const TShownDialog& D : Dialogs.Shown()) {
    EXPECT_EQ(D.Kind, TDialogKind::Information);
    EXPECT_EQ(D.Text, u"MSG71");
    EXPECT_EQ(D.Buttons, TDialogButtons(TDialogButton::Ok));
  }
  EXPECT_EQ(Server.RequestCount(), 0);
  EXPECT_FALSE(Form->IsSearching());
  EXPECT_EQ(Page(*Form), Child<QWidget>(*Form, "tiMask"));
}

TEST_F(ParallelSearchForm, WithoutHitsTheFormStaysOpenAndLeadsBack) {
  TKFZParallelSearch* Form = Open();
  Server.SetReply("POST", AssetSearchPath, Json("[]"));
  Search(*Form);
  // Read straight after the click, before any event is served: the state, the status text and the
  // page change within the click itself, not when the reply comes.
  EXPECT_TRUE(Form->IsSearching());
  EXPECT_EQ(Status(*Form), u"Suche wird durchgeführt...");
  EXPECT_EQ(Page(*Form), Child<QWidget>(*Form, "tiSearch"));
  Finish();
  EXPECT_EQ(Status(*Form), u"Es wurden 0 Fahrzeuge gefunden.");
  auto* Back = Child<QPushButton>(*Form, "cmdSearchBack");
  EXPECT_TRUE(Back->isVisible());
  EXPECT_FALSE(Form->IsSearching());
  ServeEventsFor(100);
  EXPECT_TRUE(Form->isVisible());
  // With no hits the host hears nothing at all, neither a result list nor a last search.
  EXPECT_TRUE(Host.Shown.empty());
  EXPECT_TRUE(Host.LastSearches.empty());
  Back->click();
  EXPECT_EQ(Page(*Form), Child<QWidget>(*Form, "tiMask"));
}

TEST_F(ParallelSearchForm, HitsGoToTheHostWithTheSearchAndTheSheetCloses) {
  TKFZParallelSearch* Form = Open();
  // Becomes null when the form is deleted, which is how the test sees the sheet go without
  // touching a dead pointer.
  QPointer<TKFZParallelSearch> Alive(Form);
  Child<QTimer>(*Form, "tmrDoClose")->setInterval(100);
  Server.SetReply("POST", AssetSearchPath, Json(TwoAds));
  // Position 1 is the dealer. The same choice appears below as ofDealer in the search entry and as
  // 2 in the request, so the list position is not what gets sent.
  Child<QComboBox>(*Form, "pecboOfferor")->setCurrentIndex(1);
  Child<QComboBox>(*Form, "pcboDaysOld")->setCurrentIndex(4);
  Search(*Form);
  // Alive is tested first because the form may delete itself while events are served. Finish is
  // not used, as the test has to catch the moment between the result text and the hand-over.
  ASSERT_TRUE(ServeEventsUntil([&] { return Alive && Status(*Form) == u"Es wurden 2 Fahrzeuge gefunden."; }, 20000));
  EXPECT_TRUE(Host.Shown.empty()) << "the hits wait for the close timer";
  ASSERT_TRUE(ServeEventsUntil([&] { return !Host.Shown.empty(); }, 5000));
  Settle();
  ASSERT_EQ(Host.Shown.size(), 1);
  EXPECT_EQ(Host.Shown[0], (QStringList{u"A1"_s, u"A2"_s}));
  ASSERT_EQ(Host.LastSearches.size(), 1);
  const TKFZSearchEntry& Last = *Host.LastSearches[0];
  // A make that was never chosen travels as the text "Alle" of the list's first row, not as an
  // empty string.
  EXPECT_EQ(Last.CarLabel, u"Alle");
  EXPECT_EQ(Last.Offeror, ofDealer);
  EXPECT_EQ(Last.DaysOld, u"seit 7 Tagen");
  EXPECT_EQ(Last.Country, u"Deutschland");
  EXPECT_TRUE(Last.IsActive);
  EXPECT_FALSE(Alive) << "the stand entry was closed";
  EXPECT_TRUE(Stand->Entries().isEmpty());
  // What went out: the form's search, ordered by date, no account data.
  ASSERT_EQ(Server.RequestCount(), 1);
  const TFakeRequest Request = Server.Requests()[0];
  const nlohmann::json Body = nlohmann::json::parse(Request.Body.toStdString());
  EXPECT_EQ(Body["brand"], "Alle");
  EXPECT_EQ(Body["offeror"], 2);
  EXPECT_EQ(Body["order"], 1);
  // Looks through all top-level keys of the body, not just known ones, so an account field added
  // later under a name containing "user" or "pass" is caught too.
  for (const auto& [Key, Value] : Body.items()) {
    EXPECT_EQ(Key.find("user"), std::string::npos) << Key;
    EXPECT_EQ(Key.find("pass"), std::string::npos) << Key;
  }
  EXPECT_TRUE(Request.Header("Authorization").isEmpty());
}

TEST_F(ParallelSearchForm, ReturnInAnOpenListSettlesTheListAndTheSearchTakesItAsShown) {
  TKFZParallelSearch* Form = Open();
  Server.SetReply("POST", AssetSearchPath, Json("[]"));
  auto* Field = static_cast<TMultiChoiceField*>(Child<QLineEdit>(*Form, "txtCountries"));
  auto* List = Child<QListWidget>(*Form, "lbCountries");
  Field->TogglePopup();
  ASSERT_TRUE(Field->Popup()->isVisible());
  // The dealer unchecks the only country and closes the list with Return.
  List->item(1)->setCheckState(Qt::Unchecked);
  for (int I = 0; I < List->count(); ++I) ASSERT_EQ(List->item(I)->checkState(), Qt::Unchecked) << I;
  // The key goes to the list, not to the form. Return elsewhere presses the default button and
  // would start a search; here it may only close the popup, which brings the unchecked country
  // back.
  QTest::keyClick(List, Qt::Key_Return);
  EXPECT_FALSE(Field->Popup()->isVisible());
  EXPECT_FALSE(Form->IsSearching()) << "Return in the list starts no search";
  EXPECT_EQ(Field->text(), u"[Deutschland]");
  Search(*Form);
  EXPECT_TRUE(Form->IsSearching());
  // The search goes out as the closed list shows it, not with no country.
  EXPECT_EQ(Form->FSearchEntry.Country, u"Deutschland");
  Finish();
  ASSERT_EQ(Server.RequestCount(), 1);
  const nlohmann::json Body = nlohmann::json::parse(Server.Requests()[0].Body.toStdString());
  EXPECT_TRUE(Body.contains("country")) << Body.dump();
}

// The form's side of a failed search: an error status is no data, even with
// hits in its body, and the dealer reads that the search failed, not that
// nothing was found.
class ParallelSearchStatus : public ParallelSearchForm {};

// A null Shown in the table stands for the failure text. Only status 200 with a readable empty
// list counts as "nothing found"; the 503 row carries two hits that must be ignored, and the last
// row has status 200 but a body that is no JSON.
TEST_F(ParallelSearchStatus, TheFormShowsAFailedSearchAsSuchAndStaysOpen) {
  const struct {
    int Status;
    const char* Body;
    const char16_t* Shown;
  } Cases[] = {
      {200, "[]", u"Es wurden 0 Fahrzeuge gefunden."},
      {503, TwoAds.constData(), nullptr},
      {500, "[]", nullptr},
      {200, "<html><body>Wartung</body></html>", nullptr},
  };
  for (const auto& C : Cases) {
    TKFZParallelSearch* Form = Open();
    Server.SetReply("POST", AssetSearchPath, TFakeReply{C.Status, "application/json", QByteArray(C.Body), 0});
    Search(*Form);
    Finish();
    // The failure text is asked of the form class, so rewording it does not break this test.
    const QString Expected = C.Shown ? QString::fromUtf16(C.Shown) : TKFZParallelSearch::SearchFailedText();
    EXPECT_EQ(Status(*Form), Expected) << C.Status << " " << C.Body;
    EXPECT_EQ(Form->FEntries.Count(), 0) << C.Status;
    EXPECT_TRUE(Child<QPushButton>(*Form, "cmdSearchBack")->isVisible()) << C.Status;
    if (C.Status == 503) {
      EXPECT_FALSE(TScreenshot::Save(*Form, u"failed"_s).isEmpty());
    }
    ServeEventsFor(100);
    EXPECT_TRUE(Form->isVisible()) << C.Status;
    EXPECT_TRUE(Host.Shown.empty()) << C.Status;
    // Each case needs a fresh form, so the stand is emptied before the next one opens.
    for (TStandEntry* E : Stand->Entries()) Stand->Close(E);
    Settle();
  }
}

TEST_F(ParallelSearchForm, ASecondClickDuringASlowReplySendsNoSecondRequest) {
  TKFZParallelSearch* Form = Open();
  // The 600 ms keep the first search running while the click and the Return below try to start
  // another.
  Server.SetReply("POST", AssetSearchPath, Json("[]", 600));
  Search(*Form);
  // Waits until the first request has reached the server, so the count at the end is known to
  // include it and both further attempts fall into a running search.
  ASSERT_TRUE(Server.WaitForRequests(1, 10000));
  Search(*Form);
  QTest::keyClick(Child<QLineEdit>(*Form, "pePostalcode"), Qt::Key_Return);
  Finish();
  EXPECT_EQ(Status(*Form), u"Es wurden 0 Fahrzeuge gefunden.");
  ServeEventsFor(100);
  EXPECT_EQ(Server.RequestCount(), 1);
  // The extra attempts are dropped silently, without a message to the dealer.
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(ParallelSearchForm, AFormClosedHiddenOrFreedDuringItsSearchReceivesNothing) {
  const struct {
    const char* Name;
    // Receives the form and the stand, since one case deletes the form directly and the others go
    // through the stand's entry or the form's class name.
    std::function<void(TKFZParallelSearch*, TFormStand&)> Away;
  } Cases[] = {
      {"freed", [](TKFZParallelSearch* F, TFormStand&) { delete F; }},
      {"stand entry closed", [](TKFZParallelSearch*, TFormStand& S) { S.Close(S.Entries().first()); }},
      {"every sheet closed", [](TKFZParallelSearch*, TFormStand& S) { S.CloseAll("TKFZParallelSearch"); }},
      {"hidden by the stand", [](TKFZParallelSearch*, TFormStand& S) { S.Hide(S.Entries().first()); }},
  };
  // The 500 ms leave time to take the form away between the request and its reply.
  Server.SetReply("POST", AssetSearchPath, Json(TwoAds, 500));
  // Counts over all cases, because the server keeps its requests: the first case waits for 1, the
  // last for 4.
  int Requests = 0;
  for (const auto& C : Cases) {
    TKFZParallelSearch* Form = Open();
    QPointer<TKFZParallelSearch> Alive(Form);
    // With no pause before the hand-over, hits that still reached the form would show up in the
    // host during the short wait below.
    Child<QTimer>(*Form, "tmrDoClose")->setInterval(0);
    Search(*Form);
    ASSERT_TRUE(Server.WaitForRequests(++Requests, 10000)) << C.Name;
    C.Away(Form, *Stand);
    // The job runs to its end although its form may be gone; serving its report then must neither
    // crash nor reach the host.
    Finish();
    ServeEventsFor(100);
    EXPECT_TRUE(Host.Shown.empty()) << C.Name;
    EXPECT_TRUE(Host.LastSearches.empty()) << C.Name;
    if (Alive) {
      // Hidden, not freed: the search did not write into it either.
      EXPECT_EQ(Alive->FEntries.Count(), 0) << C.Name;
      EXPECT_FALSE(Alive->IsSearching()) << C.Name;
      EXPECT_NE(Status(*Alive), u"Es wurden 2 Fahrzeuge gefunden.") << C.Name;
      for (TStandEntry* E : Stand->Entries()) Stand->Close(E);
      Settle();
    }
  }
}

TEST_F(ParallelSearchForm, ASearchLoadedThroughTheWindowsAccessShowsItsFields) {
  InstallParallelSearchFormAccess();
  TKFZSearchEntry Saved;
  Saved.CarLabel = u"Audi"_s;
  // Several choices are stored in one string, separated by semicolons, and shown in brackets with
  // commas: "A4;A6" becomes "[A4, A6]".
  Saved.Model = u"A4;A6"_s;
  Saved.Build = u"Kombi"_s;
  Saved.Fuel = u"Diesel"_s;
  Saved.Color = u"Blau;Rot"_s;
  Saved.Country = u"Österreich"_s;
  Saved.CostsFrom = u"5000"_s;
  Saved.CostsTo = u"20000"_s;
  Saved.KilometerTo = u"150000"_s;
  Saved.PowerFrom = u"50 kW (68 PS)"_s;
  // A bound may be stored as month and year or as a year alone. "03/2015" shows as 1 March 2015,
  // and "2019" below as 1 January 2019.
  Saved.ConstructionYearFrom = u"03/2015"_s;
  Saved.ConstructionYearTo = u"2019"_s;
  Saved.Offeror = ofPrivate;
  Saved.CrashCars = ccOnlyShow;
  Saved.HasSportPackage = true;
  Saved.HasXenon = true;
  Saved.IsMwSt = true;
  Saved.PostalRadius = u"50 km"_s;
  Saved.PostalCode = u"10115"_s;
  Saved.EmissionClass = u"Euro 6"_s;
  Saved.Gear = u"Automatik"_s;
  Saved.TextSearch = u"scheckheft"_s;
  // Set on purpose although it is not shown again: the age list is expected to stand on "beliebig"
  // after loading.
  Saved.DaysOld = u"seit 7 Tagen"_s;
  TKFZParallelSearch* Form = Open(&Saved);
  EXPECT_TRUE(Form->FDoLoadSearch);
  // The models arrive later than the other fields, through tmrModels, so the test waits for them
  // before it reads anything else.
  ASSERT_TRUE(ServeEventsUntil([&] { return Child<QLineEdit>(*Form, "pcboModel")->text() == u"[A4, A6]"; }, 5000))
      << Child<QLineEdit>(*Form, "pcboModel")->text().toStdString();
  EXPECT_EQ(Child<QComboBox>(*Form, "pecboCarlabel")->currentText(), u"Audi");
  const struct {
    const char* Name;
    const char16_t* Text;
  } Texts[] = {
      {"txtBuild", u"[Kombi]"},          {"txtFuel", u"[Diesel]"},          {"txtColor", u"[Blau, Rot]"},
      {"txtCountries", u"[Österreich]"}, {"pePostalcode", u"10115"},        {"peTextSearch", u"scheckheft"},
  };
  for (const auto& T : Texts) EXPECT_EQ(Child<QLineEdit>(*Form, T.Name)->text(), QString::fromUtf16(T.Text)) << T.Name;
  // pecboKilometerFrom was left empty in the saved search and shows the "any" row, so an empty
  // bound does not leave an empty box.
  const struct {
    const char* Name;
    const char16_t* Text;
  } Combos[] = {
      {"pecboCostsFrom", u"5000"},          {"pecboCostsTo", u"20000"},        {"pecboKilometerFrom", u"beliebig"},
      {"pecboKilometerTo", u"150000"},      {"pecboPowerFrom", u"50 kW (68 PS)"}, {"pecboPostalRadius", u"50 km"},
      {"pecboEmissionClass", u"Euro 6"},    {"pcboGear", u"Automatik"},        {"pecboOfferor", u"Privat"},
      {"pecboShowCrashCars", u"Nur Unfallfahrzeuge"}, {"pcboDaysOld", u"beliebig"}, {"pcboSortFilter", u"Datum"},
  };
  for (const auto& C : Combos)
    EXPECT_EQ(Child<QComboBox>(*Form, C.Name)->currentText(), QString::fromUtf16(C.Text)) << C.Name;
  for (const char* Name : {"pchkSportPackage", "pchkXenon", "pchkMwSt"})
    EXPECT_TRUE(Child<QCheckBox>(*Form, Name)->isChecked()) << Name;
  EXPECT_FALSE(Child<QCheckBox>(*Form, "pchkABS")->isChecked());
  auto* From = Child<QWidget>(*Form, "pecboConstructionYearFrom");
  auto* To = Child<QWidget>(*Form, "pecboConstructionYearTo");
  // Each year control holds a check box and a date edit; the box has to be checked as well, as the
  // date edit holds a date in either case.
  EXPECT_TRUE(From->findChild<QCheckBox*>()->isChecked());
  EXPECT_EQ(From->findChild<QDateEdit*>()->date(), QDate(2015, 3, 1));
  EXPECT_TRUE(To->findChild<QCheckBox*>()->isChecked());
  EXPECT_EQ(To->findChild<QDateEdit*>()->date(), QDate(2019, 1, 1));
  TScreenshot::Save(*Form);
  // The access functions are static and would stay installed for the tests that follow.
  TParallelSearchFormAccess::SetDoInit({});
  TParallelSearchFormAccess::SetLoadSearch({});
}

TEST_F(ParallelSearchForm, AMakeChosenBeforeTheLoadedModelsShowKeepsItsOwnModels) {
  InstallParallelSearchFormAccess();
  TKFZSearchEntry Saved;
  Saved.CarLabel = u"Audi"_s;
  Saved.Model = u"A4;A6"_s;
  // The loaded models wait far longer than the test runs: the make is
  // chosen while they wait, however slow the machine.
  TKFZParallelSearch* Form = Open(&Saved, [](QWidget& AForm) { Child<QTimer>(AForm, "tmrModels")->setInterval(3600 * 1000); });
  auto* Make = Child<QComboBox>(*Form, "pecboCarlabel");
  ASSERT_EQ(Make->currentText(), u"Audi");
  QTimer* Models = Child<QTimer>(*Form, "tmrModels");
  ASSERT_TRUE(Models->isActive());
  const int BMW = Make->findText(u"BMW"_s);
  Make->setCurrentIndex(BMW);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // signal is sent by hand to act as the dealer.
  emit Make->activated(BMW);
  // The dealer's make ends the wait for the loaded search's models.
  EXPECT_FALSE(Models->isActive());
  ServeEventsFor(400);
  EXPECT_EQ(Child<QLineEdit>(*Form, "pcboModel")->text(), u"[Alle]");
  auto* List = Child<QListWidget>(*Form, "lbModels");
  // A4 is an Audi model in the test vocabulary, so finding it under BMW would mean that the loaded
  // search's models had replaced those of the chosen make.
  for (int I = 0; I < List->count(); ++I) EXPECT_NE(List->item(I)->text(), u"A4") << I;
  TParallelSearchFormAccess::SetDoInit({});
  TParallelSearchFormAccess::SetLoadSearch({});
}

TEST_F(ParallelSearchForm, BothPagesLeaveAPictureLightAndDark) {
  // Without hits the form stays open on its search page, which leaves time for the second picture.
  Server.SetReply("POST", AssetSearchPath, Json("[]"));
  for (const bool Dark : {false, true}) {
    TKFZParallelSearch* Form = Open();
    if (Dark) Form->setPalette(DarkPalette());
    Form->resize(Form->sizeHint());
    Settle();
    auto* General = Child<QWidget>(*Form, "pgGeneralData");
    // At its preferred size the form gives the page exactly the height it asks for, so the picture
    // shows it neither cut off nor stretched.
    EXPECT_EQ(General->height(), General->sizeHint().height());
    // Keeps the four pictures apart: "mask" and "search", then "mask.dark" and "search.dark".
    const QString Suffix = Dark ? u".dark"_s : QString();
    EXPECT_FALSE(TScreenshot::Save(*Form, u"mask"_s + Suffix).isEmpty());
    Search(*Form);
    Finish();
    EXPECT_TRUE(Child<QPushButton>(*Form, "cmdSearchBack")->isVisible());
    EXPECT_FALSE(TScreenshot::Save(*Form, u"search"_s + Suffix).isEmpty());
    for (TStandEntry* E : Stand->Entries()) Stand->Close(E);
    Settle();
  }
}

}  // namespace
