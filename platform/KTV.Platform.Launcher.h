#pragma once

// Starts other programs on a Linux desktop: URLs through xdg-open, programs
// directly (KTV::Process::StartDetachedChild: standard channels only, the
// signals in their default handling, a session of their own). Program and
// arguments always travel as an argument vector; no shell ever sees them.

#include "core/KTV.PlatformServices.h"

class TXdgLauncher : public IProcessLauncher {
public:
  // "xdg-open" with the URL as its only argument. A text that begins with
  // "-" (it would read as an option) or is empty is not opened.
  bool OpenURL(const QString& AURL) override;
  bool StartDetached(const QString& AProgram, const QStringList& AArguments,
                     const QMap<QString, QString>& AExtraEnvironment = {}) override;
  bool StartDetachedWithId(const QString& AProgram, const QStringList& AArguments,
                           const QMap<QString, QString>& AExtraEnvironment, qint64& AProcessId) override;
};
