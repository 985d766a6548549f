// What the overview pane asks of the browser, without a web engine: the news
// page only for a configured news service whose host can resolve, the
// program's own page (in the appearance's colours) otherwise and when the
// news page fails, and nothing when a failure is not the news page's.

#include "DataModuleFixture.h"
#include "FakeBrowser.h"
#include "app/KTV.App.OverviewPage.h"
#include "core/KTV.Paths.h"
#include "core/KTV.ServiceConfig.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

class OverviewPage : public TDataModuleTest {
protected:
  void SetUp() override {
    // The build tree's resources, before the fixture points elsewhere.
    const QString Shipped = GetResourcesDirPath(u"templates"_s);
    TDataModuleTest::SetUp();
    for (const QString& Name : {u"news_unavailable.html"_s, u"news_unavailable_dark.html"_s}) {
      QFile File(Shipped + Name);
      ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Name.toStdString();
      const QByteArray Text = File.readAll();
      WriteTestFile(ResourcesDir() + u"/templates/"_s + Name, Text);
      Pages[Name.contains(u"_dark"_s)] = QString::fromUtf8(Text);
    }
  }
  // The page with the fake browser, the appearance and the pane the test sets.
  std::unique_ptr<TOverviewPage> MakePage() {
    return std::make_unique<TOverviewPage>(Browser, [this] { return Dark; }, [this] { return OnOverview; });
  }

  TFakeBrowser Browser;
  bool Dark = false;
  bool OnOverview = true;
  QString Pages[2];
};

TEST_F(OverviewPage, TheNewsAddressOnlyForAConfiguredServiceThatCanResolve) {
  struct TCase {
    const char* Name;
    QString Origin;  // empty: not configured
    QString Expected;
  };
  const TCase Cases[] = {
      {"not configured", {}, {}},
      {"configured", u"https://news.example.com"_s, u"https://news.example.com/messages/"_s},
      {"with a port", u"https://news.example.com:8443"_s, u"https://news.example.com:8443/messages/"_s},
      {"loopback", u"http://127.0.0.1:8080"_s, u"http://127.0.0.1:8080/messages/"_s},
      {"a reserved name", u"https://news.example.invalid"_s, {}},
      {"a reserved name, upper case", u"https://NEWS.VARNOK.INVALID"_s, {}},
      {"refused origin (plain http)", u"http://news.example.com"_s, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TServiceConfig::ResetToDefaults();
    if (!C.Origin.isEmpty()) TServiceConfig::Configure({{u"news"_s, C.Origin}}, {});
    EXPECT_EQ(OverviewNewsUrl(), C.Expected);
  }
}

TEST_F(OverviewPage, WithoutANewsServiceTheOwnPageOfTheAppearanceIsShown) {
  for (const bool D : {false, true}) {
    SCOPED_TRACE(D ? "dark" : "light");
    Browser.ClearCalls();
    Dark = D;
    auto Page = MakePage();
    Page->Show();
    EXPECT_EQ(Browser.Calls(), QStringList{u"SetHtml(file:///)"_s});
    EXPECT_EQ(Browser.LastHtml(), Pages[D]);
    EXPECT_TRUE(Browser.LastHtml().contains(u"Die Neuigkeiten sind zurzeit nicht verfügbar."_s));
    // The appearance changes while it is shown: shown again in the new colours.
    Dark = !D;
    Page->AppearanceChanged();
    EXPECT_EQ(Browser.LastHtml(), Pages[!D]);
  }
  EXPECT_NE(Pages[0], Pages[1]);
}

TEST_F(OverviewPage, WithoutItsFileTheBlankPageStandsInAndNothingIsLoaded) {
  ASSERT_TRUE(QFile::remove(ResourcesDir() + u"/templates/news_unavailable_dark.html"_s));
  Dark = true;
  MakePage()->Show();
  EXPECT_EQ(Browser.Calls(), QStringList{u"ShowAboutBlank(dark)"_s});
}

TEST_F(OverviewPage, OnlyAFailureOfTheNewsPageOnTheOverviewBringsTheOwnPage) {
  TServiceConfig::Configure({{u"news"_s, u"https://news.example.com"_s}}, {});
  auto Page = MakePage();
  Page->Show();
  EXPECT_EQ(Browser.Calls(), QStringList{u"Navigate(https://news.example.com/messages/)"_s});
  Browser.ClearCalls();

  // Another site the user went to from the news page, or another port.
  Browser.SimulateFailedLoad(QUrl(u"https://other.example.com/x"_s));
  Browser.SimulateFailedLoad(QUrl(u"https://news.example.com:444/messages/"_s));
  // The news page's failure while another pane holds the browser.
  OnOverview = false;
  Browser.SimulateFailedLoad(QUrl(u"https://news.example.com/messages/"_s));
  EXPECT_EQ(Browser.Calls(), QStringList());
  // The appearance changes while the news page is shown: it stays.
  OnOverview = true;
  Page->AppearanceChanged();
  EXPECT_EQ(Browser.Calls(), QStringList());

  // The news page fails (also after a redirect on its own site).
  Browser.SimulateFailedLoad(QUrl(u"https://NEWS.example.com/elsewhere"_s));
  EXPECT_EQ(Browser.Calls(), QStringList{u"SetHtml(file:///)"_s});
  EXPECT_EQ(Browser.LastHtml(), Pages[0]);
  // Once the own page is shown, a late failure report changes nothing.
  Browser.ClearCalls();
  Browser.SimulateFailedLoad(QUrl(u"https://news.example.com/messages/"_s));
  EXPECT_EQ(Browser.Calls(), QStringList());
}

}  // namespace
