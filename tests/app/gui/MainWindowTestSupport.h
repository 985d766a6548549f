#pragma once

// The main window's tests: a data module on the fakes (clock, dialogs, no
// network) whose forwarding shell the window attaches to, the build's
// interface pictures and styles in the test's resources folder, a language
// file with the count label, and the placeholder browser in place of the
// web view. Offscreen.

#include "DataModuleFixture.h"
#include "KTV.App.Browser.h"
#include "KTV.Defines.Data.KFZ.h"
#include "KTV.OSX.Data.VehicleCounterMenu.h"
#include "KTV.PlatformServices.h"
#include "ktvdatalist_fmx.h"
#include "ktvexpender.h"
#include "uMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>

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

class TMainWindowTest : public TDataModuleTest {
protected:
  // The count label's text in the test's language file.
  static QString CountText(int ARows) { return QStringLiteral("%1 Fahrzeuge in der Liste").arg(ARows); }

  void SetUp() override {
    const QString Built = qEnvironmentVariable("VARNOK_RESOURCES");
    TDataModuleTest::SetUp();
    // The rendered pictures, the window's styles and our own pages.
    QDirIterator It(Built, QDirIterator::Subdirectories);
    while (It.hasNext()) {
      const QString File = It.next();
      const QString Rel = QDir(Built).relativeFilePath(File);
      if (!It.fileInfo().isFile()) continue;
      if (!(Rel.endsWith(QLatin1String(".png")) && !Rel.contains(QLatin1Char('/'))) &&
          !Rel.startsWith(QLatin1String("styles/base_")) && !Rel.startsWith(QLatin1String("templates/")))
        continue;
      QDir().mkpath(QFileInfo(ResourcesDir() + QLatin1Char('/') + Rel).path());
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
    for (int I = 0; I < ACount; ++I) {
      auto Ad = std::make_unique<TKFZDataEntry>();
      Ad->ID = 100 * (AIndex + 1) + I + 1;
      Ad->IntID = QString::number(700000 + Ad->ID);
      Ad->CarLabel = (QStringList{QStringLiteral("Volkswagen Golf 1.4 TSI"), QStringLiteral("BMW 320d Touring"),
                                  QStringLiteral("Opel Astra K Sports Tourer")})
                         .at(I % 3);
      Ad->Date = EncodeDateTime(2024, 2, 1, 13, 45, I);
      Ad->Costs = 9500 + 1750 * I;
      Ad->Offeror = I % 2 ? ofPrivate : ofDealer;
      Ad->Postalcode = QStringLiteral("10115");
      Ad->City = QStringLiteral("Berlin");
      Ad->Telephone = {QStringLiteral("4930555%1").arg(I)};
      Ad->Distance = 12 + I;
      Ad->Marketplace = I % 2 ? mpMobile : mpAutoScout24;
      Ad->ConstructionYear = QStringLiteral("03/2016");
      Ad->Kilometer = QStringLiteral("118.000");
      Ad->Power = QStringLiteral("92");
      Ad->Fuel = QStringLiteral("Benzin");
      Ad->Gear = QStringLiteral("Schaltgetriebe");
      L(AGroup, AIndex)->AddDataEntry(std::move(Ad), dmCars, true);
    }
  }
  // The placeholder browser's address.
  QString BrowserUrl() { return W().Browser()->Url(); }

  TForwardingShell Forwarding;
  std::unique_ptr<TMain> FWindow;
  int RemoteToolStarts = 0;
};
