/*
 * Funnels URLs and programs through StartDetached into StartDetachedWithId, which takes a positive
 * process id from StartDetachedChild as success.
 */
#include "platform/KTV.Platform.Launcher.h"
#include "core/KTV.Utils.Misc.ChildStart.h"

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
  // Set before the first return, so a refused start leaves 0 and not the caller's old value.
  AProcessId = 0;
  if (AProgram.isEmpty()) return false;
  AProcessId = KTV::Process::StartDetachedChild(AProgram, AArguments, AExtraEnvironment);
  return AProcessId > 0;
}
