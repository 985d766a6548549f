// The update flow on its own, without the data module: the updater's
// commands through the control server (only with this run's key), the
// "remind me later" that spaces the update checks, and the question about a
// newer published version (once per run).

#include "ControlTestSupport.h"
#include "FakeDialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.UpdateFlow.h"
#include "app/KTV.App.UpdateHandler.h"
#include "services/KTV.Services.Jobs.h"
#include "core/KTV.Threads.Inbox.h"
#include "services/account/KTV.Utils.Update.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QProcess>

#include <functional>
#include <memory>
#include <vector>

namespace {

using S = QString;
using B = QByteArray;

// The update check as the flow sees it: records the reminder switch.
class TRecordingUpdateHandler final : public IUpdateHandler {
public:
  void DoCheck() override {}
  void SetRemindMeLater(bool AValue) override { FRemind = AValue; }
  bool RemindMeLater() const override { return FRemind; }

private:
  bool FRemind = false;
};

// A flow on a port the system picks, with counters for what it calls.
struct TFlowRig {
  explicit TFlowRig(IUpdateHandler* AHandler = nullptr, IDialogs* ADialogs = nullptr, S ALocal = S("1.0.0.0")) {
    TUpdateFlowDeps Deps;
    Deps.Dialogs = ADialogs;
    Deps.Texts = [](int ANumber) { return S("text %1").arg(ANumber); };
    Deps.Shutdown = [this] { ++Shutdowns; };
    Deps.UpdateHandler = [AHandler] { return AHandler; };
    Deps.LocalVersion = [ALocal] { return ALocal; };
    Deps.StartUpdater = [this](const TUpdateInfo& AInfo) {
      Started.push_back(AInfo);
      return Start ? Start(AInfo) : qint64(0);
    };
    Deps.ControlServerPort = 0;
    Flow = std::make_unique<TUpdateFlow>(std::move(Deps));
  }
  int Shutdowns = 0;
  std::vector<TUpdateInfo> Started;
  // Starts the updater when set and answers its process id.
  std::function<qint64(const TUpdateInfo&)> Start;
  std::unique_ptr<TUpdateFlow> Flow;
};

TEST(DataModuleParts, AnUpdatersCommandActsOnlyWithThisRunsKey) {
  struct TCase {
    const char* Name;
    bool RightKey;
    const char* Command;
    const char* Reply;
    int Shutdowns;
    bool Remind;
    bool StillListening;
  } Cases[] = {
      {"shutdown with the key", true, "shutdown", "10: ok\r\n", 1, false, false},
      {"remind me later with the key", true, "remindmelater", "10: ok\r\n", 0, true, false},
      {"quit with the key", true, "quit", "10: ok\r\n", 0, false, false},
      {"unknown command with the key", true, "reboot", "10: ok\r\n", 0, false, true},
      {"shutdown with another key", false, "shutdown", "11: Invalid Auth Key\r\n", 0, false, true},
      {"remind me later with another key", false, "remindmelater", "11: Invalid Auth Key\r\n", 0, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecordingUpdateHandler Handler;
    TFlowRig Rig(&Handler);
    TUpdateFlow& Flow = *Rig.Flow;
    // An update was found: the server listens and the updater got key and port.
    TUpdateInfo Info;
    Info.NewVersion = S("2.0.0.0");
    Flow.UpdateFound(Info);
    ASSERT_TRUE(Flow.ControlServerActive());
    ASSERT_EQ(Rig.Started.size(), 1u);
    const S Key = Rig.Started.front().AuthKey;
    EXPECT_EQ(Key, Flow.ControlServerAuthKey());
    EXPECT_EQ(Key.size(), 32);
    EXPECT_EQ(Rig.Started.front().Port, Flow.ControlServerPort());

    const S Sent = C.RightKey ? Key : TControlServer::NewAuthKey();
    TControlClient Updater{quint16(Flow.ControlServerPort())};
    Updater.Send("{\"authkey\":\"" + Sent.toUtf8() + "\",\"command\":\"" + B(C.Command) + "\"}\n");
    EXPECT_EQ(Updater.Expect(C.Reply), B(C.Reply));
    // The command runs on a later turn of the event loop.
    if (!C.StillListening) ASSERT_TRUE(ServeEventsUntil([&] { return !Flow.ControlServerActive(); }));
    else ServeEventsFor(100);
    EXPECT_EQ(Flow.ControlServerActive(), C.StillListening);
    EXPECT_EQ(Rig.Shutdowns, C.Shutdowns);
    EXPECT_EQ(Handler.RemindMeLater(), C.Remind);
    // Only one updater while the server listens.
    Flow.UpdateFound(Info);
    EXPECT_EQ(Rig.Started.size(), C.StillListening ? 1u : 2u);
  }
}

// The process the start reports is the updater whose connection no other
// local program can push out: the flow names it to the control server.
TEST(DataModuleParts, TheUpdaterTheFlowStartedHasAPlaceOfItsOwn) {
  TFlowRig Rig;
  QProcess Updater;
  Rig.Start = [&Updater](const TUpdateInfo& AInfo) {
    Updater.start(S("bash"), {S("-c"), S(R"(exec 3<>"/dev/tcp/127.0.0.1/$1" && echo in && read -r Go)"), S("updater"),
                              QString::number(AInfo.Port)});
    return Updater.processId();
  };
  TUpdateInfo Info;
  Info.NewVersion = S("2.0.0.0");
  Rig.Flow->UpdateFound(Info);
  ASSERT_TRUE(Updater.waitForStarted(10000));
  // Other local programs take every other place.
  std::vector<std::unique_ptr<TControlClient>> Others;
  for (int I = 0; I < TControlServer::MaxConnections; ++I) {
    Others.push_back(std::make_unique<TControlClient>(quint16(Rig.Flow->ControlServerPort())));
    Others.back()->Send("hello controlserver\n");
    ASSERT_EQ(Others.back()->Expect("ok\r\n"), B("ok\r\n"));
  }
  QByteArray Output;
  ASSERT_TRUE(ServeEventsUntil(
      [&] {
        Output += Updater.readAllStandardOutput();
        return Output.contains("in\n") && Rig.Flow->ControlServer()->ConnectionCount() == 5;
      },
      10000))
      << Output.toStdString();
  EXPECT_EQ(Rig.Flow->ControlServer()->UpdaterConnectionCount(), 1);
  for (const auto& Other : Others) EXPECT_FALSE(Other->Gone());
  Updater.closeWriteChannel();
  EXPECT_TRUE(Updater.state() == QProcess::NotRunning || Updater.waitForFinished(10000));
}

TEST(DataModuleParts, RemindMeLaterKeepsTheUpdateChecksFourAndAHalfHoursApart) {
  struct TCase {
    const char* Name;
    bool Remind;
    qint64 After;  // ms after the first check
    bool Checks;
  } Cases[] = {
      {"no reminder: after half an hour", false, UpdateCheckIntervalMs + 1, true},
      {"no reminder: just within half an hour", false, UpdateCheckIntervalMs, false},
      {"reminder: after half an hour", true, UpdateCheckIntervalMs + 1, false},
      {"reminder: just within 4 h 30 min", true, UpdateCheckIntervalMs + UpdateRemindLaterExtraMs, false},
      {"reminder: after 4 h 30 min", true, UpdateCheckIntervalMs + UpdateRemindLaterExtraMs + 1, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMainThreadInbox Inbox;
    TServiceJobs Jobs(Inbox);
    // No check really runs: the jobs take none (the start still counts).
    Jobs.Close();
    qint64 Now = 1000;
    TUpdateHandlerApp Handler(Jobs, nullptr, [&Now] { return Now; });
    TFlowRig Rig(&Handler);
    Handler.DoCheck();
    ASSERT_EQ(Handler.Handler().LastCheck(), std::optional<qint64>(1000));
    // The updater's "remind me later", as the control server hands it on.
    if (C.Remind) Rig.Flow->DoControlCommand(nlohmann::json{{"command", "remindmelater"}});
    EXPECT_EQ(Handler.RemindMeLater(), C.Remind);
    Now = 1000 + C.After;
    Handler.DoCheck();
    EXPECT_EQ(*Handler.Handler().LastCheck(), C.Checks ? Now : 1000);
  }
}

TEST(DataModuleParts, ANewerPublishedVersionIsAskedOncePerRun) {
  struct TCase {
    const char* Published;
    const char* Local;
    bool Asks;
    // A still newer version reported afterwards is asked about (only when
    // the first one was not).
    bool LaterAsks;
  } Cases[] = {
      {"2.0.0.0", "1.9.9.9 (Linux64)", true, false},
      {"1.9.10.0", "1.9.9.9", true, false},
      {"1.9.9.9", "1.9.9.9", false, true},
      {"1.9.9.8", "1.9.9.9", false, true},
      {"2211", "1.0.0.0", false, true},
      {"0.2.0.0", "0.1.0.0", false, false},
  };
  const S Question = S("text %1").arg(KTVMsg::NewerVersion);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Published);
    TFakeDialogs Dialogs;
    TFlowRig Rig(nullptr, &Dialogs, S::fromUtf8(C.Local));
    TUpdateFlow& Flow = *Rig.Flow;
    auto Asked = [&] {
      int N = 0;
      for (const TShownDialog& D : Dialogs.Shown()) N += D.Kind == TDialogKind::Confirmation && D.Text == Question;
      return N;
    };
    if (C.Asks) Dialogs.QueueAnswer(TDialogButton::Yes);
    Flow.ServerGetUpdateInfo(S::fromUtf8(C.Published));
    Flow.ServerGetUpdateInfo(S::fromUtf8(C.Published));
    EXPECT_EQ(Asked(), C.Asks ? 1 : 0);
    EXPECT_EQ(Flow.UpdateShowed(), C.Asks);
    if (C.Asks) {
      // Yes comes on a later turn and sets WinEnd.
      EXPECT_FALSE(Flow.WinEnd());
      EXPECT_TRUE(ServeEventsUntil([&] { return Flow.WinEnd(); }));
    }
    if (C.LaterAsks) Dialogs.QueueAnswer(TDialogButton::No);
    Flow.ServerGetUpdateInfo(S("9.0.0.0"));
    EXPECT_EQ(Asked(), (C.Asks || C.LaterAsks) ? 1 : 0);
    ServeEventsFor(20);
    EXPECT_EQ(Flow.WinEnd(), C.Asks) << "No leaves WinEnd alone";
  }
}

}  // namespace
