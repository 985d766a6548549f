// The tray's balloons as notifier: the message a click refers to is the
// last one shown.

#include "gui/KTV.GUI.TrayNotifier.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

namespace {

TEST(TrayNotifier, AClickReportsTheLastIdentifierShown) {
  TTrayNotifier Notifier;
  QStringList Clicked;
  Notifier.SetOnClicked([&](const QString& AIdentifier) { Clicked << AIdentifier; });

  // Before any message a click has nothing to report.
  emit Notifier.Tray()->messageClicked();
  EXPECT_TRUE(Clicked.isEmpty());

  Notifier.Notify(QStringLiteral("0=4711"), QStringLiteral("eins"));
  Notifier.Notify(QStringLiteral("7=12"), QStringLiteral("zwei"));
  emit Notifier.Tray()->messageClicked();
  EXPECT_EQ(Clicked, QStringList{QStringLiteral("7=12")});

  Notifier.SetOnClicked({});
  emit Notifier.Tray()->messageClicked();
  EXPECT_EQ(Clicked.size(), 1);
}

}  // namespace
