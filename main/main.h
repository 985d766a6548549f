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
// Nothing waits for the dealer before the window shows: the position
// question of a first start comes window-modal over the shown window (the
// window asks the data module for it). From the application object on,
// SIGTERM, SIGHUP and SIGINT close the program as "Beenden" does, without
// the question (TEndSignals, TDMMain::CloseWithoutQuestion; a request that
// comes before the window is up waits for it, one that comes before the
// sign-in gives the window's start up, so that nothing opens after it); a
// second one ends the process at once, and so does any after the main
// routine has returned (the program's entry blocks them in every thread
// first, one thread of their own takes them). After the loop the end begins (BeginProcessEnd): a print
// still being sent is waited for within the end's bound or logged as cut
// off, then the window goes, then the data module (its result threads
// waited for within what is left of the bound).
//
// Test switch: with the environment variable VARNOK_TEST_MARKERS set the
// program prints "WINDOW READY" once the first turn of the event loop after
// showing the window has run, "POSITION QUESTION" when the position question
// opens, "RESTORE" whenever a second start brings it to the front, and
// "SIGNAL CLOSE" when a signal asks it to close.

#include "core/KTV.Defines.h"

#include <QStringList>

#include <functional>
#include <memory>

class IDialogs;
class QCoreApplication;
struct TDMMainDeps;
struct TMainDeps;

// The disk-image refusal, three lines with an empty one after the first.
QString StartFromDiskImageText();

// What the web engine's start check looks at besides the environment; an
// empty member takes the machine's own answer.
struct TWebEngineStartConditions {
  // The process runs as root (effective user id 0).
  std::function<bool()> IsRoot;
  // The engine's helper program is there and executable
  // (QTWEBENGINEPROCESS_PATH, else Qt's own QtWebEngineProcess).
  std::function<bool()> HelperFound;
};

// Whether the web engine can start in this process. Not with
// VARNOK_NO_WEBENGINE set, not without its helper program, and not as root
// unless the engine's sandbox is switched off (--no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS, or QTWEBENGINE_DISABLE_SANDBOX set): there the
// helper refuses to run and the first web view ends the whole process.
bool WebEngineCanStart(const TWebEngineStartConditions& AConditions = {});

// What the map, route, rail and valuation actions show when the web engine
// cannot start.
QString WebToolsUnavailableText();

struct TRunMainDeps {
  // The graphics switches; default: IsMetal2Enabled.
  std::function<TKTVMetal2Status()> ReadMetal2;
  // Makes the application object (the attributes that must come first set
  // before); null: the application object exists already (tests).
  std::function<std::unique_ptr<QCoreApplication>()> CreateApplication;
  // Debug-log folder and platform services; default: CodeSiteStartup and
  // RegisterPlatformServices.
  std::function<void()> Startup;
  // Defaults: KTV::Process::IsKTVRunning, RestoreKTV, IsStartFromDMG and
  // TServerDataHandling::LoadServiceConfig.
  std::function<bool()> IsKTVRunning;
  std::function<bool()> RestoreKTV;
  std::function<void()> LoadServiceConfig;
  std::function<bool()> IsStartFromDMG;
  // The message dialogs; null: the program's Qt dialogs.
  IDialogs* Dialogs = nullptr;
  // Whether the web engine can start; default: WebEngineCanStart().
  std::function<bool()> WebEngineCanStart;
  // Registers the web tools' sheets (the program's entry: RegisterWebSheets),
  // each of which holds a web view; run only when the web engine can start.
  // When it cannot, the four sheets show WebToolsUnavailableText instead.
  std::function<void()> RegisterWebSheets;
  // Change what the data module and the window are made with (the program
  // gives the window its web view; tests give fakes).
  std::function<void(TDMMainDeps&)> AdjustDataModule;
  std::function<void(TMainDeps&)> AdjustWindow;
  // Runs the event loop; default: QCoreApplication::exec.
  std::function<int()> Exec;
};

// The exit code of the program.
int RunMain(const QStringList& AArguments, const TRunMainDeps& ADeps);

// Ends the process with ACode once RunMain has returned: the log's last
// lines and the counts held back go out within what is left of the end's
// bound (FinishLogWriter; all waits of the end together keep
// ProcessEndBoundMs, the flush that exit runs too). When a result thread is
// still in a call that did not come back (its owner left it behind at the
// data module's end, TDataHandlingAll::ThreadsLeftBehind) or a print was cut
// off, the process ends without the static clean-up the thread could still
// reach; everything that must reach the disk is written by then.
[[noreturn]] void EndProgramProcess(int ACode);

// The graphics switches as RunMain read them (all off before).
const TKTVMetal2Status& Metal2Status();
