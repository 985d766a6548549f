// The e-mail switch of the real main window while the mail relay refuses:
// its tip says that no e-mails go out, and the switch's own text is its tip
// again once the relay takes a message.

#include "app/KTV.App.NotifyQueues.h"
#include "app/KTV.App.OnlineServices.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include <atomic>

namespace {

// A relay that answers what the test says.
class TAnsweringRelay final : public IMailRelay {
public:
  explicit TAnsweringRelay(std::atomic<bool>& AAnswer) : FAnswer(AAnswer) {}
  bool Send(const TEMailNotifyList&, const QString&, const QString&, const QString&) override { return FAnswer; }

private:
  std::atomic<bool>& FAnswer;
};

class TRelayServices final : public TNullOnlineServices {
public:
  std::atomic<bool> Answer{false};
  std::unique_ptr<IMailRelay> CreateMailRelay() override { return std::make_unique<TAnsweringRelay>(Answer); }
};

class QueueBounds : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ServicesSeam = &Services;
  }
  TRelayServices Services;
};

TEST_F(QueueBounds, TheWindowsEMailSwitchTellsWhileTheRelayRefuses) {
  WriteConfig(QByteArrayLiteral("[view]\nmailnotifyreciever=haendler@example.de\n"));
  Make();
  QAction* Switch = W().findChild<QAction*>(QStringLiteral("acEMailNotify"));
  ASSERT_NE(Switch, nullptr);
  QToolBar* Bar = W().findChild<QToolBar*>(QStringLiteral("ntMain"));
  ASSERT_NE(Bar, nullptr);
  ASSERT_EQ(Bar->actions().indexOf(Switch), NotifySwitchLook(nsEMail).ToolbarItem);
  const QString OwnTip = Switch->toolTip();
  EXPECT_EQ(OwnTip, Switch->text());
  DM().NotifyQueues()->SetMailStatus(true);
  // Only the test's ticks: the timer cannot fire meanwhile.
  DM().NotifyQueues()->tmrMailNotify().setInterval(3600000);
  TNotifyQueues& Q = *DM().NotifyQueues();

  DM().UMEMAIL_NOTIFY_ADD(std::make_unique<TEMailNotifyDataset>(QStringLiteral("Block 1\n")));
  DM().NotifyQueues()->tmrMailNotifyTimer();
  ASSERT_TRUE(Serve([&Q] { return !Q.MailSending(); }));
  EXPECT_EQ(Switch->toolTip(), NotifyFailingTip(nsEMail));

  Services.Answer = true;
  Clock.Advance(Q.MailRetry().PauseMs());
  DM().NotifyQueues()->tmrMailNotifyTimer();
  ASSERT_TRUE(Serve([&Q] { return !Q.MailSending(); }));
  EXPECT_EQ(DM().MailNotifyList()->Count(), 0);
  EXPECT_EQ(Switch->toolTip(), OwnTip);
}

}  // namespace
