// stream-probe: runs the result stream without a window against a data server
// and prints what the main thread receives, one line per event:
//
//   COUNT <type> <Count> <Filtered>
//   BATCH <type> <n>
//   AD <type> <IntID> se=<SEID> call=<0|1> mail=<0|1> app=<0|1>   (--verbose)
//
// With --verbose the program's diagnostic categories ("varnok.*") write to
// standard error as well.
//   ENDED <type> <reason>
//   STOPPED
//
// It runs in a home and XDG folders of its own (removed at the end), so it
// never reads or writes the program folder of the user who starts it.

#include "tools/stream-probe/StreamProbe.h"

#include "core/KTV.Threads.Inbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

int Fail(const QString& AMessage) {
  std::fprintf(stderr, "stream-probe: %s\n", AMessage.toLocal8Bit().constData());
  return 2;
}

// A fresh home with its XDG folders; false when it cannot be made.
bool UseOwnHome(QTemporaryDir& AHome) {
  if (!AHome.isValid()) return false;
  QFile::setPermissions(AHome.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const struct {
    const char* Name;
    const char* Sub;
  } Vars[] = {{"HOME", ""}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
              {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& V : Vars) {
    const QString Path = QString::fromLatin1(V.Sub).isEmpty() ? AHome.path() : AHome.filePath(QString::fromLatin1(V.Sub));
    if (!QDir().mkpath(Path)) return false;
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(V.Name, QFile::encodeName(Path));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir Home;
  if (!UseOwnHome(Home)) return Fail(QStringLiteral("cannot make a temporary home folder"));
#ifdef VARNOK_PROBE_RESOURCES_DIR
  // Run from the build tree: the resources are the build's.
  if (!qEnvironmentVariableIsSet("VARNOK_RESOURCES") && QDir(QStringLiteral(VARNOK_PROBE_RESOURCES_DIR)).exists())
    qputenv("VARNOK_RESOURCES", VARNOK_PROBE_RESOURCES_DIR);
#endif

  QCoreApplication App(argc, argv);
  TProbeOptions Options;
  try {
    Options = ParseProbeArguments(App.arguments().mid(1));
  } catch (const EProbeError& E) {
    std::fputs(ProbeUsage().toLocal8Bit().constData(), stderr);
    return Fail(QString::fromStdString(E.what()));
  }
  if (Options.Help) {
    std::fputs(ProbeUsage().toLocal8Bit().constData(), stdout);
    return 0;
  }

  // --verbose also turns on every diagnostic category of the program
  // (written to standard error, so the event lines stay alone on stdout).
  if (Options.Verbose) QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));

  TMainThreadInbox Inbox;
  TPrintingReceiver Receiver(stdout, Options.Verbose);
  std::unique_ptr<TProbeContext> Context;
  std::unique_ptr<TDataHandlingAll> Owner;
  try {
    Context = std::make_unique<TProbeContext>(Options);
    Owner = std::make_unique<TDataHandlingAll>(*Context, THandOver{&Inbox, &Receiver}, Context->CurrentProperties(),
                                               Context->CurrentProperties().UserLat,
                                               Context->CurrentProperties().UserLon);
    Owner->Start(smAll);
  } catch (const EProbeError& E) {
    return Fail(QString::fromStdString(E.what()));
  } catch (const std::exception& E) {
    return Fail(QString::fromUtf8(E.what()));
  }

  // A precise timer: the default coarse one may fire up to 5 % early, and
  // "--seconds N" promises at least N seconds of stream.
  QTimer::singleShot(Options.Seconds * 1000, Qt::PreciseTimer, &App, [&] {
    // Told once the threads have ended; what they queued before comes first.
    Owner->Stop(smAll, [&] {
      Inbox.Drain();
      Receiver.Line(QStringLiteral("STOPPED"));
      App.quit();
    });
  });
  const int Result = App.exec();
  Owner.reset();
  Inbox.Close();
  return Result;
}
