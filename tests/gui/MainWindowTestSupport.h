#pragma once

// The main window's tests: a data module on the fakes (clock, dialogs, no
// network) whose forwarding shell the window attaches to, the build's
// interface pictures and styles in the test's resources folder, a language
// file with the count label, and the placeholder browser in place of the
// web view. Offscreen.

#include "../components/CardListTestSupport.h"
#include "DataModuleFixture.h"
#include "app/KTV.App.Browser.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "core/KTV.PlatformServices.h"
#include "components/ktvdatalist_fmx.h"
#include "components/ktvexpender.h"
#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "app/KTV.App.Startup.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.SideMenu.h"
#include "gui/uMain.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>

#include <memory>

// The desktop's appearance, dark or light as the test says.
class TFakeAppearance final : public IAppearance {
public:
  explicit TFakeAppearance(bool ADark) : FDark(ADark) {}
  bool CanUseDarkMode() override { return true; }
  bool IsDarkMode() override { return FDark; }
  void SetOnChanged(std::function<void()>) override {}

private:
  bool FDark;
};

// Serves the event loop until everything posted before the call has been
// delivered (a call queued now runs after it): the fake dialogs' answers,
// the queued answers of workers that have finished. False when that took
// longer than ATimeoutMs.
inline bool ServePostedSoFar(int ATimeoutMs = 20000) {
  QObject Marker;
  bool Reached = false;
  QMetaObject::invokeMethod(&Marker, [&Reached] { Reached = true; }, Qt::QueuedConnection);
  return ServeEventsUntil([&Reached] { return Reached; }, ATimeoutMs);
}

class TMainWindowTest : public TDataModuleTest {
protected:
  // The count label's text in the test's language file.
  static QString CountText(int ARows) { return QStringLiteral("%1 Fahrzeuge in der Liste").arg(ARows); }

  void SetUp() override {
    const QString Built = qEnvironmentVariable("VARNOK_RESOURCES");
    TDataModuleTest::SetUp();
    // The rendered pictures, the program's styles and our own pages.
    QDirIterator It(Built, QDirIterator::Subdirectories);
    while (It.hasNext()) {
      const QString File = It.next();
      const QString Rel = QDir(Built).relativeFilePath(File);
      if (!It.fileInfo().isFile()) continue;
      if (!(Rel.endsWith(QLatin1String(".png")) && !Rel.contains(QLatin1Char('/'))) &&
          !Rel.startsWith(QLatin1String("styles/")) && !Rel.startsWith(QLatin1String("templates/")))
        continue;
      QDir().mkpath(QFileInfo(ResourcesDir() + QLatin1Char('/') + Rel).path());
      // The program's own styles replace the data module fixture's stand-ins:
      // the window gets the program's style when it attaches.
      QFile::remove(ResourcesDir() + QLatin1Char('/') + Rel);
      QFile::copy(File, ResourcesDir() + QLatin1Char('/') + Rel);
    }
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() +
                   QStringLiteral("\n120=%s Fahrzeuge in der Liste\n"))
                      .toUtf8());
    ShellOverride = &Forwarding;
  }
  void TearDown() override {
    FWindow.reset();
    TDataModuleTest::TearDown();
    // The program's style goes with the test (the data module set it).
    qApp->setStyleSheet(QString());
  }
  // The data module (dark or light desktop), then the window on it.
  TMain& Make(bool ADark = false, TMainDeps ADeps = {}) {
    TPlatformServices::SetAppearance(std::make_shared<TFakeAppearance>(ADark));
    Create();
    if (!ADeps.CheckIntegrity) ADeps.CheckIntegrity = [] { return true; };
    if (!ADeps.StartRemoteTool) ADeps.StartRemoteTool = [this] {
        ++RemoteToolStarts;
        return true;
      };
    FWindow = std::make_unique<TMain>(ADeps);
    return *FWindow;
  }
  // The window and data module made anew.
  TMain& Remake(bool ADark = false, TMainDeps ADeps = {}) {
    FWindow.reset();
    Destroy();
    return Make(ADark, std::move(ADeps));
  }
  TMain& W() { return *FWindow; }
  TKTVDataList* L(TListGroup AGroup, int AIndex) { return W().DataList(AGroup, AIndex); }
  // The names of the lists of AGroup the window shows (not hidden).
  QStringList ShownLists(TListGroup AGroup) {
    QStringList Names;
    for (int I = 0; I < ListGroupSize(AGroup); ++I)
      if (!L(AGroup, I)->isHidden()) Names << L(AGroup, I)->objectName();
    return Names;
  }
  // Adds ACount cars to the list at (AGroup, AIndex).
  void AddCars(TListGroup AGroup, int AIndex, int ACount) {
    const QStringList Labels{QStringLiteral("Volkswagen Golf 1.4 TSI"), QStringLiteral("BMW 320d Touring"),
                             QStringLiteral("Opel Astra K Sports Tourer")};
    for (int I = 0; I < ACount; ++I)
      L(AGroup, AIndex)->AddDataEntry(ListCar(100 * (AIndex + 1) + I + 1, Labels.at(I % 3)), dmCars, true);
  }
  // Shows the signed-in window at the design size, laid out and painted
  // (without the start-up's work, which would move it to the overview).
  void ShowSignedIn() {
    W().Startup().ScheduleRunStartup = false;
    W().DoInitCreate(QStringLiteral("dealer"), QStringLiteral("pw"));
    W().resize(1000, 650);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    // The first show's re-layout has run and the integrity check has reported.
    ASSERT_TRUE(ServeEventsUntil([this] { return !W().RelayoutPending() && W().IntegrityReported(); }, 15000))
        << "the window did not settle after its first show";
  }
  // True once no sheet or frame of the window's stands is sliding in: a
  // slide's animation lives on the entry's panel until it ends.
  bool SheetsSettled() {
    for (TFormStand* Stand : {W().SheetStand(), W().PopupStand(), W().NotificationStand()})
      for (TStandEntry* Entry : Stand->Entries())
        if (Entry->ContentBackground()->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
          return false;
    return true;
  }
  // Waits until the window shows its final picture: no sheet slides, the
  // side menu does not move, and what was posted so far (layouts, repaints)
  // is delivered. False when that took longer than 15 s.
  bool WaitForSettledWindow() {
    return ServeEventsUntil(
               [this] { return SheetsSettled() && (!W().SideMenu() || !W().SideMenu()->Animating()); }, 15000) &&
           ServePostedSoFar(15000);
  }
  // Takes the sixteen mask classes out of the sheet registry again.
  static void UnregisterMaskForms() {
    for (int T = 0; T < SearchableEntryTypeCount; ++T) {
      TSheetForms::Unregister(QLatin1String(TMaskFormAccess::NewMaskClass(TSearchEntryType(T))));
      TSheetForms::Unregister(QLatin1String(TMaskFormAccess::EditMaskClass(TSearchEntryType(T))));
    }
  }
  // How many entries of the default stand show a form of AClass.
  int EntriesOf(const char* AClass) {
    int N = 0;
    for (TStandEntry* E : W().DefaultStand()->Entries())
      if (E->Widget() && E->Widget()->inherits(AClass)) ++N;
    return N;
  }
  // The placeholder browser's address.
  QString BrowserUrl() { return W().Browser()->Url(); }

  TForwardingShell Forwarding;
  std::unique_ptr<TMain> FWindow;
  int RemoteToolStarts = 0;
};
