// Detail pages: the template file per class, parking place and appearance,
// error pages, escaping of marketplace texts, renderings on several threads
// at once, the asynchronous road through the thread pool and the inbox, and
// the shipped templates.

#include "app/KTV.App.DetailPage.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"

#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Each name is put together from three choices: 0 or 1 for the class of ad, p for a parked ad and
// _dark for the dark appearance. A parked trailer in dark is therefore 1p_dark.html. Two classes,
// two parking states and two appearances make the eight entries.
const char* const TemplateNames[] = {"0.html",  "0_dark.html",  "0p.html",  "0p_dark.html",
                                     "1.html",  "1_dark.html",  "1p.html",  "1p_dark.html"};

// Nothing derives this list from the enum, so a class that is not entered here is not rendered by
// the test of the shipped templates.
constexpr TSearchEntryType AllClasses[] = {sePKW,   seTumbril, seTruckSmall, seTruckBig, seTrailer,
                                           seTractor, seCamper,  seBike,       seFlinkmarkt};

// The record comes from the factory, so its dynamic type fits AType; the dynamic_casts in the last
// test depend on that. The caller owns it.
std::unique_ptr<TDataEntry> Ad(TSearchEntryType AType, const QString& ALabel) {
  std::unique_ptr<TDataEntry> E = NewDataEntry(AType);
  E->CarLabel = ALabel;
  return E;
}

// Runs the test against a resources folder of its own; Shipped() switches
// back to the folder the build tree carries.
class DetailPage : public TTempHomeTest {
protected:
  // The old value is saved before the variable is overwritten, and the resources folder lies
  // inside the temporary home that the base class has to set up first.
  void SetUp() override {
    TTempHomeTest::SetUp();
    FHadResources = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FSavedResources = qgetenv("VARNOK_RESOURCES");
    qputenv("VARNOK_RESOURCES", QFile::encodeName(HomePath("res")));
    // The cache belongs to the renderer class and not to a test, so templates compiled for an
    // earlier test could still be in it.
    TTemplateRenderer::ClearCache();
  }
  void TearDown() override {
    // The async test installs a lambda that refers to its own local variables. Left in place, it
    // would be called with dangling references by the next test that renders asynchronously.
    SetDetailPageDarkModeSource({});
    // A variable that was not set before is removed again, because an empty value is not the same
    // as none.
    if (FHadResources) qputenv("VARNOK_RESOURCES", FSavedResources);
    else qunsetenv("VARNOK_RESOURCES");
    TTemplateRenderer::ClearCache();
    TTempHomeTest::TearDown();
  }

  // AName is relative to the templates folder below the path that SetUp put into VARNOK_RESOURCES.
  // The text is stored as UTF-8, which the umlauts in the labels need.
  void WriteTemplate(const QString& AName, const QString& AText) {
    WriteTestFile(HomePath("res/templates/") + AName, AText.toUtf8());
  }
  // Every file writes its own name and the label.
  void WriteNamingTemplates() {
    // The page itself then tells which file was chosen: a light, parked trailer labelled "x" gives
    // "1p.html|x".
    for (const char* Name : TemplateNames) WriteTemplate(Name, QString::fromLatin1(Name) + "|{$data.CarLabel}");
  }
  // Can be called in the middle of a test, after pages from the test's own folder. The saved
  // values stay as they are, so TearDown can restore from them once more.
  void Shipped() {
    if (FHadResources) qputenv("VARNOK_RESOURCES", FSavedResources);
    else qunsetenv("VARNOK_RESOURCES");
  }

private:
  // Kept apart from the saved value because qgetenv gives an empty array both for an unset
  // variable and for an empty one.
  bool FHadResources = false;
  QByteArray FSavedResources;
};

TEST_F(DetailPage, EachClassRendersThroughItsTemplateFile) {
  WriteNamingTemplates();
  // Trailers and tumbrils take the 1 files, the other classes listed here the 0 files. The ten
  // rows reach each of the eight files at least once.
  const struct {
    TSearchEntryType Type;
    bool Parked, Dark;
    const char* File;
  } Cases[] = {
      {seTrailer, true, true, "1p_dark.html"},  {seCamper, false, false, "0.html"},
      {seFlinkmarkt, false, false, "0.html"},   {seFlinkmarkt, true, true, "0p_dark.html"},
      {seTumbril, true, false, "1p.html"},      {seTumbril, false, true, "1_dark.html"},
      {sePKW, false, true, "0_dark.html"},      {seTruckBig, true, false, "0p.html"},
      {seTrailer, false, false, "1.html"},      {seBike, false, false, "0.html"},
  };
  for (const auto& C : Cases) {
    const auto E = Ad(C.Type, "Label äöü");
    EXPECT_EQ(RenderDataEntryHTML(*E, C.Parked, C.Dark), QString::fromLatin1(C.File) + QString("|Label äöü"))
        << int(C.Type) << C.Parked << C.Dark;
  }
}

TEST_F(DetailPage, ATemplateThatDoesNotCompileGivesTheErrorLines) {
  WriteTemplate("0.html", "<p>\n{foo}\n{if $data.CarLabel}");
  const auto E = Ad(sePKW, "x");
  EXPECT_EQ(RenderDataEntryHTML(*E, false, false), "Error: Line 2: unknown tag {foo}\r\nLine 3: unclosed {if}\r\n");
}

// A car that counts the records of its class alive.
class TCountedCar : public TKFZDataEntry {
public:
  // The default constructor adds one and the destructor takes one away, so the count balances for
  // records made through NewOfSameClass. It is atomic so that it stays right if records are made
  // on other threads.
  static inline std::atomic<int> Alive{0};
  TCountedCar() { ++Alive; }
  ~TCountedCar() override { --Alive; }
  // Makes the rendering's working copy a counted car too; a copy of the plain base class would not
  // show up in Alive.
  std::unique_ptr<TDataEntry> NewOfSameClass() const override { return std::make_unique<TCountedCar>(); }
};

TEST_F(DetailPage, AMissingTemplateThrowsAfterEverythingIsFreed) {
  // The sanitizer build's leak check covers the rest of the rendering.
  TCountedCar Source;
  // The baseline is Source alone. A copy left behind by a rendering that threw would make the
  // later counts 2.
  ASSERT_EQ(TCountedCar::Alive, 1);
  EXPECT_THROW(RenderDataEntryHTML(Source, false, false), EFOpenError);
  EXPECT_EQ(TCountedCar::Alive, 1);  // the rendering's copy is gone
  // Only the light file exists now. The dark rendering must still throw, which shows that it does
  // not fall back to the light template.
  WriteTemplate("0.html", "{$data.CarLabel}");
  EXPECT_THROW(RenderDataEntryHTML(Source, false, true), EFOpenError);  // 0_dark.html is missing
  EXPECT_EQ(TCountedCar::Alive, 1);
}

TEST_F(DetailPage, MarketplaceTextsCannotInjectMarkup) {
  WriteTemplate("0.html", "<a href=\"{$data.URL}\"><img src=\"{$data.PicURL}\"></a><h1>{$data.CarLabel}</h1>"
                          "<p>{$data.Description}</p><p>{$data.Telephone}</p>"
                          "<ul>{foreach $data.Features as $f}<li>{$f}</li>{/foreach}</ul><p>{$data.InfoSubNote}</p>");
  auto E = std::make_unique<TKFZDataEntry>();
  E->Marketplace = mpEbay;
  // An address with a script scheme is not escaped but left out: the expected page has an empty
  // href, and likewise an empty src for the data: picture.
  E->SetURL("javascript:alert(1)");
  E->PicURL = "data:image/svg+xml,<svg onload=alert(1)>";
  E->CarLabel = "\"><script>alert(1)</script>";
  E->Description = "<img src=x onerror=alert(1)>";
  E->Telephone = QStringList({"<b onmouseover='alert(1)'>0171</b>"});
  const QString Page = RenderDataEntryHTML(*E, false, false);
  // Label, description and telephone arrive with their angle brackets and quotes turned into
  // entities. The note at the end keeps its <u><b>, since that markup is the program's own and
  // must get through unescaped.
  EXPECT_EQ(Page, QString("<a href=\"\"><img src=\"\"></a><h1>&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</h1>"
                          "<p>&lt;img src=x onerror=alert(1)&gt;</p>"
                          "<p>&lt;b onmouseover=&#39;alert(1)&#39;&gt;0171&lt;/b&gt;</p><ul></ul>"
                          "<p>Inseratsseite aktuell <u><b>noch nicht</b></u> verfügbar.</p>"));

  // The shipped templates, all eight.
  Shipped();
  // One class for the 0 files and one for the 1 files, each parked or not and light or dark, makes
  // 2 x 2 x 2 = 8 pages, one per template.
  for (TSearchEntryType T : {sePKW, seTrailer}) {
    auto Evil = NewDataEntry(T);
    Evil->SetURL("javascript:alert(1)");
    Evil->PicURL = "javascript:alert(2)";
    Evil->CarLabel = "<script>alert(3)</script>";
    Evil->Description = "<img src=x onerror=alert(4)>";
    for (bool Parked : {false, true})
      for (bool Dark : {false, true}) {
        const QString P = RenderDataEntryHTML(*Evil, Parked, Dark);
        // Checked first because an error page would contain none of the forbidden texts and so
        // pass the negative checks below.
        EXPECT_FALSE(P.startsWith("Error:")) << P.toStdString();
        EXPECT_FALSE(P.contains("javascript:", Qt::CaseInsensitive)) << int(T) << Parked << Dark;
        EXPECT_FALSE(P.contains("<script", Qt::CaseInsensitive)) << int(T) << Parked << Dark;
        EXPECT_FALSE(P.contains("<img src=x")) << int(T) << Parked << Dark;
        // The description has to appear in escaped form; a template that simply dropped it would
        // satisfy the checks above.
        EXPECT_TRUE(P.contains("&lt;img src=x onerror=alert(4)&gt;")) << int(T) << Parked << Dark;
      }
  }
}

// A car whose features take a moment, so that renderings overlap.
class TSlowFeaturesCar : public TKFZDataEntry {
public:
  // The pause falls between the features and the label that the template prints after them, which
  // gives the other threads time to get in between.
  QString GetFeaturesAsString(bool AAll, bool AShrinked) override {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    return TKFZDataEntry::GetFeaturesAsString(AAll, AShrinked);
  }
  // The rendering works on a copy, so the copy has to be of the slow class or the pause would be
  // lost.
  std::unique_ptr<TDataEntry> NewOfSameClass() const override { return std::make_unique<TSlowFeaturesCar>(); }
};

TEST_F(DetailPage, RenderingsOnSeveralThreadsAtOnceEachSeeTheirOwnAd) {
  // The features first: a rendering that read another one's ad after them
  // would show the other label.
  WriteTemplate("0.html", "{foreach $data.Features as $f}{$f};{/foreach}|{$data.CarLabel}|{$data.Description}|{$data.Price}");
  WriteTemplate("1.html", "{$data.CarLabel}|{$data.Description}|{$data.TW}");
  constexpr int Threads = 4;
  constexpr int Rounds = 200;
  std::vector<std::unique_ptr<TDataEntry>> Ads;
  for (int I = 0; I < Threads; ++I) {
    std::unique_ptr<TDataEntry> E;
    // Odd numbers become trailers and use 1.html, even ones become slow cars and use 0.html, so
    // two templates and two classes are in use at the same time.
    if (I % 2) {
      auto Trailer = std::make_unique<TTrailerDataEntry>();
      Trailer->TotalWeight = QString::number(I);
      E = std::move(Trailer);
    } else {
      auto Car = std::make_unique<TSlowFeaturesCar>();
      Car->HasABS = true;
      E = std::move(Car);
    }
    E->CarLabel = QStringLiteral("ad %1").arg(I);
    E->Description = QStringLiteral("text %1").arg(I);
    E->Costs = 1000 * (I + 1);
    Ads.push_back(std::move(E));
  }
  std::atomic<int> Ready{0};
  std::atomic<int> Wrong{0};
  std::vector<QString> Seen(Threads);
  std::vector<std::thread> Workers;
  for (int I = 0; I < Threads; ++I) {
    Workers.emplace_back([&, I] {
      // For I = 2 the costs are 1000 * 3, so the page is "ABS;|ad 2|text 2|3.000". For I = 3 it is
      // "ad 3|text 3|3", the last 3 being the total weight.
      const QString Expected = I % 2 ? QStringLiteral("ad %1|text %1|%1").arg(I)
                                     : QStringLiteral("ABS;|ad %1|text %1|%2.000").arg(I).arg(I + 1);
      // Each thread reports in and then spins until all four have done so; otherwise the first
      // could finish its rounds before the last one starts.
      ++Ready;
      while (Ready < Threads) std::this_thread::yield();
      for (int R = 0; R < Rounds; ++R) {
        const QString Page = RenderDataEntryHTML(*Ads[I], false, false);
        if (Page != Expected) {
          // The workers only record what went wrong, and the checks follow after the join. Wrong
          // is shared and therefore atomic, while each thread writes only its own slot of Seen.
          ++Wrong;
          Seen[I] = Page;
        }
      }
    });
  }
  for (auto& W : Workers) W.join();
  EXPECT_EQ(Wrong, 0);
  for (int I = 0; I < Threads; ++I) EXPECT_TRUE(Seen[I].isEmpty()) << I << ": " << Seen[I].toStdString();
}

// The pool's tasks post to the inbox until their last line: the inbox may
// go only after they have ended (declared after the inbox, this waits first).
struct TPoolDrained {
  ~TPoolDrained() { QThreadPool::globalInstance()->waitForDone(); }
};

// A car that records on which thread its features text is built (that is,
// where the page is rendered) and that it is a copy.
class TWatchedCar : public TKFZDataEntry {
public:
  // Static because the features are built on the rendering's copy, an object the test never gets
  // hold of. The value outlives a test, so it has to be reset before use.
  static inline std::atomic<QThread*> FeaturesThread{nullptr};
  // Set by the test on its own record only. An object from NewOfSameClass starts with false, which
  // is how the prepare step tells the copy from the source.
  bool IsSource = false;
  QString GetFeaturesAsString(bool AAll, bool AShrinked) override {
    FeaturesThread = QThread::currentThread();
    return TKFZDataEntry::GetFeaturesAsString(AAll, AShrinked);
  }
  std::unique_ptr<TDataEntry> NewOfSameClass() const override { return std::make_unique<TWatchedCar>(); }
};

TEST_F(DetailPage, TheAsyncRoadPreparesAndRendersACopyOnAWorkerAndAnswersOnTheMainThread) {
  WriteNamingTemplates();
  WriteTemplate("0_dark.html", "dark|{$data.CarLabel}|{$data.Description}|{foreach $data.Features as $f}{$f}{/foreach}");
  TMainThreadInbox Inbox;
  TPoolDrained Drained;
  QThread* const Main = QThread::currentThread();
  QThread* DarkAskedOn = nullptr;
  // The source must be asked during the call itself, on the calling thread: DarkAskedOn is checked
  // right after RenderDetailPageAsync returns, before the inbox has been served.
  SetDetailPageDarkModeSource([&] {
    DarkAskedOn = QThread::currentThread();
    return true;
  });

  auto Source = std::make_unique<TWatchedCar>();
  Source->IsSource = true;
  Source->CarLabel = "before";
  Source->HasABS = true;
  // Holds the worker inside the prepare step until the source has been changed and destroyed.
  // Whatever the page shows must then come from a copy made during the call.
  std::atomic<bool> MayPrepare{false};
  QThread* PreparedOn = nullptr;
  bool PreparedACopy = false;
  QString Page;
  QThread* AnsweredOn = nullptr;
  int Answers = 0;
  TWatchedCar::FeaturesThread = nullptr;
  RenderDetailPageAsync(
      Inbox, *Source, /*AParked=*/false,
      [&](const QString& AHtml) {
        AnsweredOn = QThread::currentThread();
        Page = AHtml;
        ++Answers;
      },
      [&](TDataEntry& ACopy) {
        while (!MayPrepare) std::this_thread::yield();
        PreparedOn = QThread::currentThread();
        // The cast holds because NewOfSameClass of the source makes a TWatchedCar. The label must
        // be "before", the value at the time of the call.
        PreparedACopy = !static_cast<TWatchedCar&>(ACopy).IsSource && ACopy.CarLabel == "before";
        ACopy.Description = "prepared";
      });
  EXPECT_EQ(DarkAskedOn, Main);
  // The list row goes away before the worker even starts.
  Source->CarLabel = "after";
  Source.reset();
  // Must come after the reset; opened earlier, the gate would let the worker render while the
  // source still exists, and the test would prove less.
  MayPrepare = true;
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Answers > 0; }, 20000)) << "no page within 20 s";
  // "dark" shows the appearance, "before" the label copied at the call, "prepared" the change made
  // by the prepare step, and "ABS" that the copy took over the features.
  EXPECT_EQ(Page, "dark|before|prepared|ABS");
  EXPECT_TRUE(PreparedACopy);
  EXPECT_NE(PreparedOn, nullptr);
  EXPECT_NE(PreparedOn, Main);
  EXPECT_NE(TWatchedCar::FeaturesThread.load(), nullptr);
  EXPECT_NE(TWatchedCar::FeaturesThread.load(), Main);
  EXPECT_EQ(AnsweredOn, Main);
  EXPECT_EQ(Answers, 1);
  Inbox.Close();
}

TEST_F(DetailPage, TheAsyncRoadLeavesTheSourceAloneAndReportsErrorsAsAPage) {
  WriteNamingTemplates();
  TMainThreadInbox Inbox;
  TPoolDrained Drained;
  auto Source = NewDataEntry(seTumbril);
  Source->CarLabel = "Anhänger";
  Source->Description = "original";
  std::vector<QString> Pages;
  RenderDetailPageAsync(Inbox, *Source, /*AParked=*/true, [&](const QString& AHtml) { Pages.push_back(AHtml); },
                        [](TDataEntry& ACopy) { ACopy.Description = "changed"; });
  // Without a dark-mode source the page is light; without prepare step too.
  RenderDetailPageAsync(Inbox, *Source, /*AParked=*/false, [&](const QString& AHtml) { Pages.push_back(AHtml); });
  // A failing prepare step and a missing template come back as error pages.
  RenderDetailPageAsync(Inbox, *Source, false, [&](const QString& AHtml) { Pages.push_back(AHtml); },
                        [](TDataEntry&) { throw EConvertError("no page"); });
  // All three answers must be in before the template is removed, or the first rendering, which
  // also uses 1p.html, could fail as well.
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Pages.size() == 3; }, 20000));
  ASSERT_TRUE(QFile::remove(HomePath("res/templates/1p.html")));
  // 1p.html was rendered a moment ago, yet the page must be an error: a template used before does
  // not live on once its file is gone.
  RenderDetailPageAsync(Inbox, *Source, true, [&](const QString& AHtml) { Pages.push_back(AHtml); });
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Pages.size() == 4; }, 20000));
  EXPECT_EQ(Source->Description, "original");
  // The three renderings may finish in any order, so their pages are sorted before comparing. The
  // fourth was started later and is certain to be at index 3.
  QStringList Sorted(Pages.begin(), Pages.begin() + 3);
  Sorted.sort();
  EXPECT_EQ(Sorted, QStringList({"1.html|Anhänger", "1p.html|Anhänger", "Error: no page\r\n"}));
  EXPECT_TRUE(Pages[3].startsWith("Error: Cannot open file")) << Pages[3].toStdString();
  EXPECT_TRUE(Pages[3].contains("1p.html")) << Pages[3].toStdString();
  Inbox.Close();
}

TEST_F(DetailPage, EveryShippedTemplateRendersEveryClass) {
  Shipped();
  const QString Dir = KTV::Files::GetResourcesDir("templates");
  // Stops with the full path of a missing file, which says more than an exception from a rendering
  // further down.
  for (const char* Name : TemplateNames) ASSERT_TRUE(QFile::exists(Dir + Name)) << (Dir + Name).toStdString();
  for (TSearchEntryType T : AllClasses) {
    auto E = Ad(T, QStringLiteral("Fahrzeug %1 & Co").arg(int(T)));
    E->Marketplace = mpMobile;
    E->SetURL("https://www.example.de/inserat?id=1");
    // Appears as "12.346" on the page: rounded to whole units, with a dot between the thousands.
    E->Costs = 12345.6;
    E->Description = "Zeile 1\nZeile 2";
    E->Telephone = QStringList({"0171 1234567"});
    E->Offeror = ofDealer;
    // Mileage and ABS exist only on the car records and the total weight only on trailers, so each
    // is filled where the cast succeeds.
    if (auto* Car = dynamic_cast<TKFZDataEntry*>(E.get())) {
      Car->Kilometer = "150.000 km";
      Car->HasABS = true;
    }
    if (auto* Trailer = dynamic_cast<TTrailerDataEntry*>(E.get())) Trailer->TotalWeight = "39.000 kg";
    for (bool Parked : {false, true})
      for (bool Dark : {false, true}) {
        const QString Page = RenderDataEntryHTML(*E, Parked, Dark);
        const std::string Where = std::to_string(int(T)) + (Parked ? " parked" : "") + (Dark ? " dark" : "");
        ASSERT_FALSE(Page.startsWith("Error:")) << Where << "\n" << Page.toStdString();
        EXPECT_TRUE(Page.startsWith("<!DOCTYPE html>")) << Where;
        EXPECT_TRUE(Page.contains(QStringLiteral("Fahrzeug %1 &amp; Co").arg(int(T)))) << Where;
        EXPECT_TRUE(Page.contains("12.346")) << Where;
        // The number as the telephone dials it.
        EXPECT_TRUE(Page.contains("+49 171 1234567")) << Where;
        EXPECT_TRUE(Page.contains("href=\"https://www.example.de/inserat?id=1\"")) << Where;
        // The note depends on the parking state: "nicht mehr" for a parked ad, "noch nicht" for
        // one that is not.
        EXPECT_TRUE(Page.contains(Parked ? "<u><b>nicht mehr</b></u>" : "<u><b>noch nicht</b></u>")) << Where;
        // A leftover "{$" would be a placeholder that the renderer passed through as text.
        EXPECT_FALSE(Page.contains("{$")) << Where;
        // Compared with Dark, so the check works both ways: dark pages must carry the marker and
        // light ones must not.
        EXPECT_EQ(Page.contains("color-scheme: dark"), Dark) << Where;
        if (T == sePKW) {
          EXPECT_TRUE(Page.contains("150.000 km") && Page.contains("<li>ABS</li>")) << Where;
        }
        if (T == seTrailer) {
          EXPECT_TRUE(Page.contains("39.000 kg")) << Where;
        }
        // No scripts and nothing from outside but the ad's picture.
        EXPECT_FALSE(Page.contains("<script", Qt::CaseInsensitive)) << Where;
        EXPECT_FALSE(Page.contains("<link", Qt::CaseInsensitive)) << Where;
        EXPECT_FALSE(Page.contains("url(", Qt::CaseInsensitive)) << Where;
      }
  }
}

}  // namespace
