// The toolbar's four notification switches on the real main window: a click
// on the toolbar button flips the data module's flag, shows the state's icon
// of bcntMainVnk on the button's toolbar item and puts the state into
// config.ini at once; e-mail without a receiver address warns and changes
// nothing.

#include "app/KTV.App.NotifyQueues.h"
#include "storage/KTV.Data.Properties.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace {

class SwitchCommands : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  (QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() +
                   QStringLiteral("\n120=%s Fahrzeuge in der Liste\n161=") + NoReceiverText() + QStringLiteral("\n"))
                      .toUtf8());
  }
  static QString NoReceiverText() { return QStringLiteral("Test 161: keine Empfängeradresse hinterlegt"); }

  void Open(const QString& AReceiver) {
    WriteConfig(QStringLiteral("[view]\nmailnotifyreciever=%1\n").arg(AReceiver).toUtf8());
    Make();
    ShowSignedIn();
  }
  QToolBar* Bar() { return W().findChild<QToolBar*>(QStringLiteral("ntMain")); }
  // A click on the action's button of the toolbar.
  void Click(const char* AAction) {
    QAction* Action = W().findChild<QAction*>(QLatin1String(AAction));
    ASSERT_NE(Action, nullptr) << AAction;
    QWidget* Button = Bar()->widgetForAction(Action);
    ASSERT_NE(Button, nullptr) << AAction;
    ASSERT_TRUE(Button->isVisible()) << AAction;
    QTest::mouseClick(Button, Qt::LeftButton);
  }
  QImage ItemIcon(int AItem) { return Bar()->actions().at(AItem)->icon().pixmap(32).toImage(); }
  QImage VnkIcon(int AIndex) {
    return QPixmap::fromImage(*W().bcntMainVnk().Find(QString::number(AIndex))).toImage();
  }
  QByteArray ConfigBytes() {
    QFile F(ConfigFile());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }
};

struct TSwitchCase {
  const char* Action;
  int Item;
  int IconOn;
  int IconOff;
  bool (TSessionState::*Flag)() const;
  bool TProperties::*Setting;
  const char* Key;  // in section "internal" of config.ini
};

const TSwitchCase SwitchCases[] = {
    {"acDirectCall", 4, 2, 3, &TSessionState::DirectCallStatus, &TProperties::DirectCallActive, "directcallactive"},
    {"acSounds", 5, 4, 5, &TSessionState::EnableSounds, &TProperties::SoundsActive, "soundsactive"},
    {"acKTVNotify", 7, 6, 7, &TSessionState::EnableAppNotify, &TProperties::AppNotifyActive, "appnotifyactive"},
    {"acEMailNotify", 8, 0, 1, &TSessionState::EnableMails, &TProperties::MailNotifyActive, "mailnotifyactive"},
};

TEST_F(SwitchCommands, EachClickFlipsFlagIconAndStoredSettingAtOnce) {
  Open(QStringLiteral("haendler@example.de"));
  TScreenshot::Save(*Bar(), QStringLiteral("Start"));
  for (const TSwitchCase& C : SwitchCases) {
    SCOPED_TRACE(C.Action);
    const bool Before = (DM().Session().*C.Flag)();
    for (const bool Expected : {!Before, Before}) {
      Click(C.Action);
      EXPECT_EQ((DM().Session().*C.Flag)(), Expected);
      EXPECT_EQ(ItemIcon(C.Item), VnkIcon(Expected ? C.IconOn : C.IconOff)) << Expected;
      EXPECT_NE(ItemIcon(C.Item), VnkIcon(Expected ? C.IconOff : C.IconOn)) << Expected;
      // On disk right after the click, as another store reads it.
      EXPECT_EQ(ReadConfig().get()->*C.Setting, Expected);
      EXPECT_TRUE(ConfigBytes().contains(QByteArray(C.Key) + '=' + (Expected ? '1' : '0'))) << ConfigBytes().constData();
    }
  }
  // The queues' timers follow their switches. Long intervals: neither can
  // fire (and stop itself) between the clicks and the checks.
  DM().NotifyQueues()->tmrAppNotify().setInterval(3600000);
  DM().NotifyQueues()->tmrMailNotify().setInterval(3600000);
  Click("acKTVNotify");
  Click("acEMailNotify");
  EXPECT_TRUE(DM().NotifyQueues()->tmrAppNotify().isActive());
  EXPECT_TRUE(DM().NotifyQueues()->tmrMailNotify().isActive());
  if (!DM().Session().DirectCallStatus()) Click("acDirectCall");
  if (!DM().Session().EnableSounds()) Click("acSounds");
  TScreenshot::Save(*Bar(), QStringLiteral("AllOn"));
  for (const TSwitchCase& C : SwitchCases) Click(C.Action);
  EXPECT_FALSE(DM().NotifyQueues()->tmrAppNotify().isActive());
  EXPECT_FALSE(DM().NotifyQueues()->tmrMailNotify().isActive());
  TScreenshot::Save(*Bar(), QStringLiteral("AllOff"));
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(SwitchCommands, EMailWithoutReceiverWarnsAndChangesNothing) {
  Open(QString());
  const QByteArray Stored = ConfigBytes();
  const QImage Icon = ItemIcon(8);
  ASSERT_EQ(Icon, VnkIcon(1));
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Click("acEMailNotify");
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().first().Kind, TDialogKind::Warning);
  EXPECT_EQ(Dialogs.Shown().first().Text, NoReceiverText());
  EXPECT_EQ(Dialogs.Shown().first().Buttons, TDialogButtons(TDialogButton::Ok));
  EXPECT_FALSE(DM().Session().EnableMails());
  EXPECT_FALSE(DM().NotifyQueues()->tmrMailNotify().isActive());
  EXPECT_EQ(ItemIcon(8), Icon);
  EXPECT_EQ(ConfigBytes(), Stored);
  QCoreApplication::processEvents();  // the dialog's answer arrives
}

// The data module's own switching around a direct call is no toolbar command:
// icon and stored setting stay.
TEST_F(SwitchCommands, TheDataModulesDirectCallSwitchLeavesIconAndSetting) {
  Open(QStringLiteral("haendler@example.de"));
  const QByteArray Stored = ConfigBytes();
  const QImage Icon = ItemIcon(4);
  DM().Session().SetDirectCallStatus(!DM().Session().DirectCallStatus());
  QCoreApplication::processEvents();
  EXPECT_EQ(ItemIcon(4), Icon);
  EXPECT_EQ(ConfigBytes(), Stored);
}

}  // namespace
