#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Both live until the process ends. The application object is never freed:
// libFuzzer leaves through exit(), after Qt's own statics may be gone.
QTemporaryDir* GTemp = nullptr;
QCoreApplication* GApp = nullptr;

void RemoveTemp() {
  if (GTemp) GTemp->remove();
}

}  // namespace

void FuzzInit() {
  if (GApp) return;
  // In memory where the system has it: the INI target saves a file per input.
  const QString Base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  GTemp = new QTemporaryDir(Base + QStringLiteral("/varnok-fuzz-XXXXXX"));
  if (!GTemp->isValid()) FuzzFail("no temporary folder");
  std::atexit(RemoveTemp);
  // Nothing of a run may reach the real program folder.
  const QByteArray Home = GTemp->path().toUtf8();
  qputenv("HOME", Home);
  qputenv("XDG_DATA_HOME", Home + "/data");
  qputenv("XDG_CONFIG_HOME", Home + "/config");
  qputenv("XDG_CACHE_HOME", Home + "/cache");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "varnok-fuzz";
  static char* Argv[] = {Name, nullptr};
  GApp = new QCoreApplication(Argc, Argv);
}

QString FuzzTempDir() {
  return GTemp ? GTemp->path() : QString();
}

void FuzzFail(const char* AWhat, const QString& ADetail) {
  std::fprintf(stderr, "\n*** fuzz invariant broken: %s\n", AWhat);
  const QByteArray Detail = ADetail.toUtf8();
  std::fwrite(Detail.constData(), 1, size_t(Detail.size()), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}
