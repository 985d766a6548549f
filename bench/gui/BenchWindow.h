#pragma once

// The main window of the user-interface benchmarks: a data module and the
// window on it in a temporary home of their own (its main database and file
// cache), offscreen, with dialogs answered from a queue, no online service
// and no sounds, the window shown at AWidth × AHeight.

#include "FakeDialogs.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.Shell.h"
#include "app/uDMMain.h"
#include "gui/uMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

struct TBenchWindowWorld {
  QTemporaryDir Home;
  TForwardingShell Shell;
  TFakeDialogs Dialogs;
  TNullOnlineServices Services;
  std::unique_ptr<TDMMain> DM;
  std::unique_ptr<TMain> Window;

  TBenchWindowWorld(int AWidth, int AHeight) {
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      qputenv(Name, QFile::encodeName(Home.path() + QLatin1Char('/') + QLatin1String(Name)));
      QDir().mkpath(qEnvironmentVariable(Name));
    }
    QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner);
    TDMMainDeps Deps;
    Deps.Shell = &Shell;
    Deps.Dialogs = &Dialogs;
    Deps.OnlineServices = &Services;
    DM = std::make_unique<TDMMain>(Deps);
    DM->Session().SetSoundsStatus(false);
    TMainDeps WindowDeps;
    WindowDeps.CheckIntegrity = [] { return true; };
    Window = std::make_unique<TMain>(WindowDeps);
    Window->resize(AWidth, AHeight);
    Window->show();
    QCoreApplication::processEvents();
  }
};
