#pragma once

// The program's main routine, in a function that tests can run with fakes.
//
// RunMain, in this order: the graphics switches of the settings are read and
// kept (Metal2Status; Qt picks its own rendering, so they change nothing);
// the application object is made, the debug-log folder made sure of and the
// platform services registered; a second start hands over to the running
// instance (it comes to the front) and ends with 0 before anything reads
// the other settings or opens the database; the service addresses of
// server.ini are loaded; a start from a disk image is refused with a
// message and 0; then the data module, the main window and the event loop.
// After the loop the window goes, then the data module.
//
// Test switch: with the environment variable VARNOK_TEST_MARKERS set the
// program prints "WINDOW READY" once the first turn of the event loop after
// showing the window has run, and "RESTORE" whenever a second start brings
// it to the front.

#include "KTV.Defines.h"

#include <QStringList>

#include <functional>
#include <memory>

class IDialogs;
class QCoreApplication;
struct TDMMainDeps;
struct TMainDeps;

// The disk-image refusal, three lines with an empty one after the first.
QString StartFromDiskImageText();

struct TRunMainDeps {
  // The graphics switches; default: IsMetal2Enabled.
  std::function<TKTVMetal2Status()> ReadMetal2;
  // Makes the application object (the attributes that must come first set
  // before); null: the application object exists already (tests).
  std::function<std::unique_ptr<QCoreApplication>()> CreateApplication;
  // Debug-log folder and platform services; default: CodeSiteStartup and
  // RegisterPlatformServices.
  std::function<void()> Startup;
  // Defaults: TMiscUtils::IsKTVRunning, RestoreKTV, IsStartFromDMG and
  // TServerDataHandling::LoadServiceConfig.
  std::function<bool()> IsKTVRunning;
  std::function<bool()> RestoreKTV;
  std::function<void()> LoadServiceConfig;
  std::function<bool()> IsStartFromDMG;
  // The message dialogs; null: the program's Qt dialogs.
  IDialogs* Dialogs = nullptr;
  // Change what the data module and the window are made with (the program
  // gives the window its web view; tests give fakes).
  std::function<void(TDMMainDeps&)> AdjustDataModule;
  std::function<void(TMainDeps&)> AdjustWindow;
  // Runs the event loop; default: QCoreApplication::exec.
  std::function<int()> Exec;
};

// The exit code of the program.
int RunMain(const QStringList& AArguments, const TRunMainDeps& ADeps);

// The graphics switches as RunMain read them (all off before).
const TKTVMetal2Status& Metal2Status();
