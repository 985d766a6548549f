// The data module takes the main browser off a web page (pause page or blank
// page) and leads it back: only a real web page is remembered, never the
// overview's page, a blank page or one of our own pages, so a second pause
// keeps the way back to the first page.

#include "DataModuleFixture.h"
#include "FakeBrowser.h"
#include "app/KTV.App.Browser.h"
#include "app/KTV.App.ListModels.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <functional>

namespace {

// The two texts differ, so LastHtml shows which of the two templates was read.
const QString LightPause = QStringLiteral("<p>Pause hell</p>");
const QString DarkPause = QStringLiteral("<p>Pause dunkel</p>");

// An appearance whose darkness the test chooses. It drops the change callback, so setting Dark
// later notifies nobody; CreateIn sets it before the data module exists.
struct TAppearance final : IAppearance {
  bool Dark = false;
  bool CanUseDarkMode() override { return true; }
  bool IsDarkMode() override { return Dark; }
  void SetOnChanged(std::function<void()>) override {}
};

// Runs a real data module against a fake browser that records its calls, with short pause
// templates in place of the shipped ones. Each test creates its module through CreateIn, so it can
// first remove a template or take the browser away.
class BrowserToBlank : public TDataModuleTest {
protected:
  void SetUp() override {
    // The build tree's resources, before the fixture points elsewhere.
    ShippedTemplates = GetResourcesDirPath(QStringLiteral("templates"));
    TDataModuleTest::SetUp();
    // The templates are written after the base SetUp, because only then does the resources folder
    // belong to the fixture.
    WriteTestFile(ResourcesDir() + QStringLiteral("/templates/pause.html"), LightPause.toUtf8());
    WriteTestFile(ResourcesDir() + QStringLiteral("/templates/pause_dark.html"), DarkPause.toUtf8());
    Shell.SetBrowser(&Browser);
  }

  // A data module in light or dark appearance.
  TDMMain& CreateIn(bool ADark) {
    // The table test calls this once per row, so services left by the row before are dropped
    // first. The new appearance must be in place before Create. A service a test adds itself has
    // to be set after this call, or the reset removes it.
    TPlatformServices::Reset();
    auto A = std::make_shared<TAppearance>();
    A->Dark = ADark;
    TPlatformServices::SetAppearance(A);
    TDMMain& M = Create();
    EXPECT_EQ(M.IsDarkMode(), ADark);
    return M;
  }

  TFakeBrowser Browser;
  // The folder of the real templates, used only by the test of the shipped pages.
  QString ShippedTemplates;
};

// The page is remembered and replaced only when the tab is not the overview and the address is a
// real web page. Rows with empty Calls expect the browser to be left entirely alone, whether or
// not a pause is asked for.
TEST_F(BrowserToBlank, ARealPageIsRememberedAndReplacedByThePauseOrBlankPage) {
  const QString Page = QStringLiteral("https://a.example/x");
  struct TCase {
    const char* Name;
    TMainTab Tab;
    QString Url;
    bool Pause, Dark;
    QStringList Calls;
    QString Html;
    QString LastUrl;
  } Cases[] = {
      {"overview tab", tiOverview, Page, true, false, {}, {}, {}},
      {"overview tab, no pause", tiOverview, Page, false, true, {}, {}, {}},
      {"pause, light", tiVehicles, Page, true, false, {QStringLiteral("SetHtml(file:///)")}, LightPause, Page},
      {"pause, dark", tiVehicles, Page, true, true, {QStringLiteral("SetHtml(file:///)")}, DarkPause, Page},
      {"pause on the parking tab", tParkingPlace, Page, true, false, {QStringLiteral("SetHtml(file:///)")}, LightPause, Page},
      {"no pause, light", tiVehicles, Page, false, false, {QStringLiteral("ShowAboutBlank(light)")}, {}, Page},
      {"no pause, dark", tPriceRanking, Page, false, true, {QStringLiteral("ShowAboutBlank(dark)")}, {}, Page},
      {"blank page", tiVehicles, QStringLiteral("about:blank"), true, false, {}, {}, {}},
      {"our own page", tiVehicles, QStringLiteral("file:///"), true, false, {}, {}, {}},
      {"a local file", tiVehicles, QStringLiteral("file:///home/h/seite.html"), false, false, {}, {}, {}},
      {"no page yet", tiVehicles, QString(), true, false, {}, {}, {}},
  };
  for (const TCase& C : Cases) {
    // Each row gets a new data module, so the remembered address starts empty and cannot come from
    // the row before. Destroy at the end makes room for the next one.
    TDMMain& M = CreateIn(C.Dark);
    Shell.SetCurrentTab(C.Tab);
    Browser.SetUrl(C.Url);
    Browser.ClearCalls();
    M.BrowserToBlank(C.Pause);
    EXPECT_EQ(Browser.Calls(), C.Calls) << C.Name;
    // The browser is shared by all rows, so its last HTML is compared only where the row expects a
    // pause page.
    if (!C.Html.isEmpty()) { EXPECT_EQ(Browser.LastHtml(), C.Html) << C.Name; }
    EXPECT_EQ(M.Session().LastUrl(), C.LastUrl) << C.Name;
    Destroy();
  }
}

// Once the browser shows a blank or pause page, further calls must neither touch it nor overwrite
// the remembered address. Otherwise the way back would lead to the pause page itself.
TEST_F(BrowserToBlank, OnTheBlankOrPausePageTheFirstPageStaysTheWayBack) {
  TDMMain& M = CreateIn(false);
  Browser.SetUrl(QStringLiteral("https://a.example/x"));
  M.BrowserToBlank(true);
  ASSERT_EQ(M.Session().LastUrl(), QStringLiteral("https://a.example/x"));
  ASSERT_EQ(Browser.Url(), QStringLiteral("file:///"));

  Browser.ClearCalls();
  M.BrowserToBlank(true);   // the pause page shows
  M.BrowserToBlank(false);
  Browser.SetUrl(QStringLiteral("about:blank"));
  M.BrowserToBlank(true);
  EXPECT_TRUE(Browser.Calls().isEmpty()) << Browser.Calls().join(u"; ").toStdString();
  EXPECT_EQ(M.Session().LastUrl(), QStringLiteral("https://a.example/x"));

  // Another real page replaces the way back.
  Browser.SetUrl(QStringLiteral("https://b.example/y"));
  M.BrowserToBlank(false);
  EXPECT_EQ(M.Session().LastUrl(), QStringLiteral("https://b.example/y"));
}

// Only the dark template is removed. The light one is still there but must not stand in for it:
// the browser gets the dark blank page, and the address is remembered as with a pause page.
TEST_F(BrowserToBlank, WithoutItsPauseFileThePauseStillBlanksTheBrowser) {
  ASSERT_TRUE(QFile::remove(ResourcesDir() + QStringLiteral("/templates/pause_dark.html")));
  TDMMain& M = CreateIn(true);
  Browser.SetUrl(QStringLiteral("https://a.example/x"));
  M.BrowserToBlank(true);
  EXPECT_EQ(Browser.Calls(), QStringList{QStringLiteral("ShowAboutBlank(dark)")});
  EXPECT_EQ(M.Session().LastUrl(), QStringLiteral("https://a.example/x"));
}

// Both calls have to cope with a null browser, and with no page to read there is nothing to
// remember.
TEST_F(BrowserToBlank, WithoutABrowserNothingHappens) {
  Shell.SetBrowser(nullptr);
  TDMMain& M = CreateIn(false);
  M.BrowserToBlank(true);
  M.DoRestore();
  EXPECT_EQ(M.Session().LastUrl(), QString());
}

// The address remembered by the pause is the one navigated to; the calls are cleared first so that
// only the restore is counted.
TEST_F(BrowserToBlank, DoRestoreGoesBackToTheRememberedPage) {
  TDMMain& M = CreateIn(false);
  Browser.SetUrl(QStringLiteral("https://a.example/x"));
  M.BrowserToBlank(true);
  Browser.ClearCalls();
  M.DoRestore();
  EXPECT_EQ(Browser.Calls(), QStringList{QStringLiteral("Navigate(https://a.example/x)")});
}

TEST_F(BrowserToBlank, DoRestoreWithoutARememberedPageBlanksTheBrowser) {
  TDMMain& M = CreateIn(false);
  ASSERT_EQ(M.Session().LastUrl(), QString());
  Browser.SetUrl(QStringLiteral("https://c.example/z"));
  M.DoRestore();
  // BrowserToBlank without pause: the page shown becomes the way back.
  EXPECT_EQ(Browser.Calls(), QStringList{QStringLiteral("ShowAboutBlank(light)")});
  EXPECT_EQ(M.Session().LastUrl(), QStringLiteral("https://c.example/z"));
}

// The pause page's link, as the browser hands it over, leads back.
TEST_F(BrowserToBlank, ThePausePageLinkRunsDoRestore) {
  auto Launcher = std::make_shared<TFakeLauncher>();
  TDMMain& M = CreateIn(false);
  // This has to come after CreateIn, which resets the platform services and would drop the
  // launcher.
  TPlatformServices::SetProcessLauncher(Launcher);
  Browser.SetUrl(QStringLiteral("https://a.example/x"));
  M.BrowserToBlank(true);
  Browser.ClearCalls();
  // The false result keeps the browser from following the link itself. The address is handled by
  // running the callback, and the empty launcher list below shows that it was not passed on to the
  // system either.
  EXPECT_FALSE(HandleNavigation(QUrl(QStringLiteral("doapp:DoRestore")), [&M] { M.DoRestore(); }));
  EXPECT_EQ(Browser.Calls(), QStringList{QStringLiteral("Navigate(https://a.example/x)")});
  EXPECT_TRUE(Launcher->URLs().isEmpty());
}

// The pages the program ships: German, UTF-8, self-contained (inline CSS, no
// script, nothing fetched from outside), the pause pages with their one link
// back.
TEST_F(BrowserToBlank, TheShippedPagesAreSelfContainedAndThePausePagesLeadBack) {
  const QString& Dir = ShippedTemplates;
  for (const char* Name : {"pause.html", "pause_dark.html", "blank_dark.html"}) {
    // Folder and name are joined without a separator, so the folder path has to end in a slash.
    QFile File(Dir + QLatin1String(Name));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Name;
    const QByteArray Bytes = File.readAll();
    QStringDecoder Decoder(QStringDecoder::Utf8);
    const QString Text = Decoder(Bytes);
    // The decoder collects errors while it converts, so it can be asked only after the text has
    // been built.
    EXPECT_FALSE(Decoder.hasError()) << Name << ": not UTF-8";
    EXPECT_TRUE(Text.contains(u"<html lang=\"de\">")) << Name;
    EXPECT_TRUE(Text.contains(u"<meta charset=\"utf-8\">")) << Name;
    EXPECT_TRUE(Text.contains(u"default-src 'none'")) << Name;
    // The search for forbidden pieces runs on lower-case text, so a tag written as <SCRIPT is
    // found too.
    const QString Lower = Text.toLower();
    for (const char* Forbidden : {"<script", "javascript:", "src=", "http:", "https:", "url(", "@import", "<link",
                                  "<iframe", "onclick"})
      EXPECT_FALSE(Lower.contains(QLatin1String(Forbidden))) << Name << " holds " << Forbidden;
    // The space after the letter keeps other tags that begin with it, such as <article>, out of
    // the count.
    const qsizetype Links = Text.count(u"<a ");
    if (QLatin1String(Name).startsWith(u"pause")) {
      EXPECT_EQ(Links, 1) << Name;
      EXPECT_TRUE(Text.contains(u"<a href=\"doapp:DoRestore\">")) << Name;
      EXPECT_TRUE(Text.contains(u"Seite pausiert")) << Name;
      EXPECT_TRUE(Text.contains(u"Zurück")) << Name;
    } else {
      EXPECT_EQ(Links, 0) << Name;
      EXPECT_TRUE(Text.contains(u"<body></body>")) << Name;
    }
  }
}

}  // namespace

// A page parked for a moment (a popup, a sheet) comes back once, where it was
// shown: on the same tab, for the same selected row of the same list, while
// the browser shows and still holds the blank page the parking left. Hidden,
// it waits; anything else forgets it.
class ParkedPage : public BrowserToBlank {
protected:
  // Leaves the browser on a web page with the first of two vehicles selected in list 0. The second
  // vehicle is there so that a test can move the selection to a different ad.
  void SetUp() override {
    BrowserToBlank::SetUp();
    TDMMain& M = CreateIn(false);
    Cars = M.ListModels().List(lgVehicles, 0);
    for (const char* Id : {"a", "b"}) {
      std::unique_ptr<TDataEntry> Ad = NewDataEntry(sePKW);
      Ad->IntID = QLatin1String(Id);
      Ad->CarLabel = QStringLiteral("Fahrzeug ") + QLatin1String(Id);
      Cars->AddDataEntry(std::move(Ad), dmCars, false);
    }
    M.ListModels().SetCarsActiveList(Cars);
    Shell.SetCurrentTab(tiVehicles);
    Cars->SetItemIndex(0);
    Browser.SetUrl(Page);
  }
  const QString Page = QStringLiteral("https://a.example/ad");
  // Points into the list models of the data module, which own the list; the fixture must not free
  // it.
  TKTVDataListModel* Cars = nullptr;
};

TEST_F(ParkedPage, ComesBackOnceWhereItWasShown) {
  const QStringList Back{QStringLiteral("Navigate(https://a.example/ad)")};
  struct TCase {
    const char* Name;
    // Runs between parking and restoring, and stands for what the user or the program does in that
    // time.
    std::function<void()> Meanwhile;
    QStringList Calls;
  } Cases[] = {
      {"nothing else", [] {}, Back},
      {"another row selected", [this] { Cars->SetItemIndex(1); }, {}},
      {"no row selected", [this] { Cars->SetItemIndex(-1); }, {}},
      {"another tab and back", [this] {
         // The restore is tried while the other tab is shown. That attempt forgets the page, so
         // going back to the vehicles tab no longer brings it up.
         Shell.SetCurrentTab(tParkingPlace);
         DM().RestoreParkedPage();
         Shell.SetCurrentTab(tiVehicles);
       }, {}},
      {"another list of the pane", [this] { DM().ListModels().SetCarsActiveList(DM().ListModels().List(lgVehicles, 2)); }, {}},
      {"a web page came", [this] { Browser.SetUrl(QStringLiteral("https://a.example/other")); }, {}},
      {"the pause came", [this] {
         // The real page is put back first, because a pause on the blank page would do nothing.
         // After it the browser no longer shows the blank page that the parking left.
         Browser.SetUrl(Page);
         DM().BrowserToBlank(true);
         Browser.ClearCalls();
       }, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // All rows share one data module, so each starts by restoring the selection and the address
    // that the row before may have changed.
    Cars->SetItemIndex(0);
    Browser.SetUrl(Page);
    Browser.ClearCalls();
    DM().BrowserToBlank(false);
    // Without this check, the rows that expect no calls would also pass if the page had never been
    // parked.
    ASSERT_EQ(Browser.Calls(), QStringList{QStringLiteral("ShowAboutBlank(light)")});
    C.Meanwhile();
    Browser.ClearCalls();
    DM().RestoreParkedPage();
    EXPECT_EQ(Browser.Calls(), C.Calls);
    // Once: a second call finds nothing parked.
    Browser.ClearCalls();
    // Puts back the list and row that the step in between may have changed. The second call then
    // fails because nothing is parked any more, not because the place is wrong; the next row also
    // needs this list active.
    DM().ListModels().SetCarsActiveList(Cars);
    Cars->SetItemIndex(0);
    EXPECT_FALSE(DM().RestoreParkedPage());
    EXPECT_TRUE(Browser.Calls().isEmpty());
  }
}

// A restore while the browser is hidden answers false but keeps the parked page, so the same call
// succeeds once the browser is shown again.
TEST_F(ParkedPage, WaitsWhileTheBrowserIsHidden) {
  DM().BrowserToBlank(false);
  Browser.SetShown(false);
  Browser.ClearCalls();
  EXPECT_FALSE(DM().RestoreParkedPage());
  EXPECT_TRUE(Browser.Calls().isEmpty());
  Browser.SetShown(true);
  EXPECT_TRUE(DM().RestoreParkedPage());
  EXPECT_EQ(Browser.Calls(), QStringList{QStringLiteral("Navigate(https://a.example/ad)")});
}

TEST_F(ParkedPage, NothingParkedWhereTheBrowserHeldTheProgramsOwnPage) {
  // This replaces the web page from SetUp with the program's own HTML under about:blank. The
  // browser has content but no web address, so parking has nothing to lead back to.
  Browser.SetHtml(QStringLiteral("<p>Detailseite</p>"), QUrl(QStringLiteral("about:blank")));
  DM().BrowserToBlank(false);
  Browser.ClearCalls();
  EXPECT_FALSE(DM().RestoreParkedPage());
  EXPECT_TRUE(Browser.Calls().isEmpty());
}
