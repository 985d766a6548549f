#include "platform/KTV.Platform.Launcher.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QProcess>
#include <QProcessEnvironment>

bool TXdgLauncher::OpenURL(const QString& AURL) {
  if (AURL.isEmpty() || AURL.startsWith(QLatin1Char('-'))) return false;
  return StartDetached(QStringLiteral("xdg-open"), {AURL});
}

bool TXdgLauncher::StartDetached(const QString& AProgram, const QStringList& AArguments,
                                 const QMap<QString, QString>& AExtraEnvironment) {
  qint64 Pid = 0;
  return StartDetachedWithId(AProgram, AArguments, AExtraEnvironment, Pid);
}

bool TXdgLauncher::StartDetachedWithId(const QString& AProgram, const QStringList& AArguments,
                                       const QMap<QString, QString>& AExtraEnvironment, qint64& AProcessId) {
  AProcessId = 0;
  if (AProgram.isEmpty()) return false;
  QProcess Process;
  Process.setProgram(AProgram);
  Process.setArguments(AArguments);
  if (!AExtraEnvironment.isEmpty()) {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    for (auto It = AExtraEnvironment.constBegin(); It != AExtraEnvironment.constEnd(); ++It)
      Environment.insert(It.key(), It.value());
    Process.setProcessEnvironment(Environment);
  }
  Process.setStandardInputFile(QProcess::nullDevice());
  // The child starts with the close signals unblocked.
  const KTV::Process::TChildSignalMask Unblocked;
  if (Process.startDetached(&AProcessId)) return true;
  AProcessId = 0;
  return false;
}
