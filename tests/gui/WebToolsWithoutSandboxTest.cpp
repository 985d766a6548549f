// The web tools without a web engine that can start (as root without the
// engine's sandbox switched off the first web view would end the process):
// the main routine then leaves their sheets out, and the map, route, rail
// and valuation actions show a notice instead. The start check itself on a
// table of users, switches and helper programs, with "is root" and the
// helper given, so that it runs as any user.

#include "MainWindowTestSupport.h"
#include "main/main.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>

#include <optional>

namespace {

const char* const WebToolClasses[] = {"TViewLocation", "TRouteFinder", "TRailInfo", "TDAT"};

// Sets (or, with nullopt, removes) an environment variable for its lifetime.
class TEnvironmentValue {
public:
  TEnvironmentValue(const char* AName, const std::optional<QByteArray>& AValue)
      : FName(AName), FHad(qEnvironmentVariableIsSet(AName)), FSaved(qgetenv(AName)) {
    if (AValue) qputenv(AName, *AValue);
    else qunsetenv(AName);
  }
  ~TEnvironmentValue() {
    if (FHad) qputenv(FName, FSaved);
    else qunsetenv(FName);
  }
  TEnvironmentValue(const TEnvironmentValue&) = delete;
  TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

private:
  const char* FName;
  bool FHad;
  QByteArray FSaved;
};

class WebToolsWithoutSandbox : public TMainWindowTest {
protected:
  void TearDown() override {
    for (const char* Name : WebToolClasses) TSheetForms::Unregister(QLatin1String(Name));
    TMainWindowTest::TearDown();
  }

  // The main routine on the fakes, with the web engine's start check as
  // given; the program's web sheets are stand-ins that note each web tool
  // form they make.
  TRunMainDeps Deps(bool AWebEngine) {
    TRunMainDeps D;
    D.Startup = [] {};
    D.IsKTVRunning = [] { return false; };
    D.LoadServiceConfig = [] {};
    D.IsStartFromDMG = [] { return false; };
    D.Dialogs = &Dialogs;
    D.AdjustDataModule = [this](TDMMainDeps& ADM) {
      ADM.Clock = &Clock;
      ADM.PostalCodeDialog = &PostalCodeDialog;
      ADM.Exit = [this](int ACode) { ExitCodes << ACode; };
      ADM.IPv6Probe = Probe.Function();
    };
    D.AdjustWindow = [](TMainDeps& AWindow) {
      AWindow.CheckIntegrity = [] { return true; };
      AWindow.StartRemoteTool = [] { return false; };
    };
    D.WebEngineCanStart = [AWebEngine] { return AWebEngine; };
    D.RegisterWebSheets = [this] {
      ++WebSheetRegistrations;
      for (const char* Name : WebToolClasses) {
        TSheetFormClass Class;
        const QString ClassName = QLatin1String(Name);
        Class.Create = [this, ClassName](QWidget* AParent) -> QWidget* {
          WebViewsMade << ClassName;
          auto* Form = new QWidget(AParent);
          Form->setObjectName(QStringLiteral("WebToolStandIn"));
          return Form;
        };
        TSheetForms::Register(ClassName, std::move(Class));
      }
    };
    return D;
  }

  int WebSheetRegistrations = 0;
  QStringList WebViewsMade;
};

}  // namespace

TEST_F(WebToolsWithoutSandbox, WithoutTheEngineTheWebToolsShowANoticeAndMakeNoWebView) {
  TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(false));
  const struct {
    const char* Name;
    bool WebEngine;
  } Cases[] = {{"without the engine", false}, {"with the engine", true}};
  for (const auto& C : Cases) {
    WebSheetRegistrations = 0;
    WebViewsMade.clear();
    for (const char* Name : WebToolClasses) TSheetForms::Unregister(QLatin1String(Name));
    TRunMainDeps D = Deps(C.WebEngine);
    QStringList Notices;
    int SheetsShown = 0;
    D.Exec = [&] {
      TMain* W = Main();
      if (!W) return 1;
      const qsizetype Before = Dialogs.Shown().size();
      if (!C.WebEngine)
        for (int I = 0; I < 4; ++I) Dialogs.QueueAnswer(TDialogButton::Ok);
      TKFZDataEntry Car;
      Car.IntID = QStringLiteral("car-1");
      TLocationEntry Place;
      Place.PLZ = QStringLiteral("80331");
      Place.City = QStringLiteral("München");
      TRouteEntry Route;
      Route.PLZFrom = QStringLiteral("10115");
      Route.CityFrom = QStringLiteral("Berlin");
      Route.PLZTo = Place.PLZ;
      Route.CityTo = Place.City;
      // The four actions as the rows' menus run them.
      W->ShowLocationSheet(Place);
      W->ShowRouteSheet(Route);
      W->ShowRailInfoSheet(QStringLiteral("Berlin"), QStringLiteral("München"));
      W->ShowDATSheet(&Car);
      EXPECT_TRUE(ServePostedSoFar()) << C.Name;
      for (const TShownDialog& Shown : Dialogs.Shown().mid(Before)) {
        EXPECT_EQ(Shown.Kind, TDialogKind::Information) << C.Name;
        EXPECT_EQ(Shown.Buttons, TDialogButtons(TDialogButton::Ok)) << C.Name;
        Notices << Shown.Text;
      }
      SheetsShown = int(W->DefaultStand()->Entries().size());
      W->CloseAllSheets();
      return 0;
    };
    EXPECT_EQ(RunMain({QStringLiteral("varnok")}, D), 0) << C.Name;
    if (C.WebEngine) {
      EXPECT_EQ(WebSheetRegistrations, 1) << C.Name;
      EXPECT_EQ(WebViewsMade, (QStringList{QStringLiteral("TViewLocation"), QStringLiteral("TRouteFinder"),
                                           QStringLiteral("TRailInfo"), QStringLiteral("TDAT")}))
          << C.Name;
      EXPECT_TRUE(Notices.isEmpty()) << C.Name;
      EXPECT_GT(SheetsShown, 0) << C.Name;
    } else {
      EXPECT_EQ(WebSheetRegistrations, 0) << C.Name;
      EXPECT_TRUE(WebViewsMade.isEmpty()) << C.Name << ": " << WebViewsMade.join(u", ").toStdString();
      EXPECT_EQ(Notices, QStringList(4, WebToolsUnavailableText())) << C.Name;
      EXPECT_EQ(SheetsShown, 0) << C.Name;
    }
  }
  EXPECT_TRUE(ExitCodes.isEmpty());
}

TEST_F(WebToolsWithoutSandbox, TheStartCheckWantsTheSandboxOffForRootAndTheHelperAlways) {
  const std::optional<QByteArray> Unset;
  const struct {
    const char* Name;
    bool Root;
    bool Helper;
    std::optional<QByteArray> ChromiumFlags;
    std::optional<QByteArray> DisableSandbox;
    bool CanStart;
  } Cases[] = {
      {"root without a switch", true, true, Unset, Unset, false},
      {"root with other flags", true, true, QByteArray("--disable-gpu"), Unset, false},
      {"root with --no-sandbox", true, true, QByteArray("--disable-gpu --no-sandbox"), Unset, true},
      {"root with QTWEBENGINE_DISABLE_SANDBOX=1", true, true, Unset, QByteArray("1"), true},
      {"root with both switches, no helper", true, false, QByteArray("--no-sandbox"), QByteArray("1"), false},
      {"not root", false, true, Unset, Unset, true},
      {"not root, no helper", false, false, Unset, Unset, false},
  };
  const TEnvironmentValue NoOptOut("VARNOK_NO_WEBENGINE", Unset);
  for (const auto& C : Cases) {
    const TEnvironmentValue Flags("QTWEBENGINE_CHROMIUM_FLAGS", C.ChromiumFlags);
    const TEnvironmentValue Sandbox("QTWEBENGINE_DISABLE_SANDBOX", C.DisableSandbox);
    TWebEngineStartConditions Conditions;
    Conditions.IsRoot = [&C] { return C.Root; };
    Conditions.HelperFound = [&C] { return C.Helper; };
    EXPECT_EQ(WebEngineCanStart(Conditions), C.CanStart) << C.Name;
  }
  // The program's own switch keeps the engine off for any user.
  const TEnvironmentValue OptOut("VARNOK_NO_WEBENGINE", QByteArray("1"));
  TWebEngineStartConditions Conditions;
  Conditions.IsRoot = [] { return false; };
  Conditions.HelperFound = [] { return true; };
  EXPECT_FALSE(WebEngineCanStart(Conditions));
}
