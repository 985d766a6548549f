#include "FakeShell.h"

#include <QFileInfo>

void TFakeShell::ApplyAppStyle(const QString& APath) {
  FLastStylePath = APath;
  FCalls << QStringLiteral("ApplyAppStyle(%1)").arg(QFileInfo(APath).fileName());
}

void TFakeShell::CloseMainWindow() {
  FCalls << QStringLiteral("CloseMainWindow()");
}

void TFakeShell::DoInitCreate(const QString& AUser, const QString& APassword) {
  if (!APassword.isEmpty()) ++FPasswordsReceived;
  FCalls << QStringLiteral("DoInitCreate(%1, ***)").arg(AUser);
}

void TFakeShell::SetBrowserActivity(TMainTab ATab, bool AOn) {
  FCalls << QStringLiteral("SetBrowserActivity(%1, %2)").arg(MainTabName(ATab), AOn ? QStringLiteral("true") : QStringLiteral("false"));
}
