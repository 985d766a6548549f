#include "app/KTV.App.ReportPrintService.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Log.Writer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// How often the main thread looks for the answer; it adds at most this much
// to the dealer's wait.
constexpr int CheckEveryMs = 20;
// How often the thread's connection, while it waits for data, asks whether
// to go on waiting (libcups calls back at this interval).
constexpr double WaitSliceSeconds = 0.1;

enum class TOutcome { Pending, Answered, Absent, NoAnswer };

std::string ServerText(const char* AServer, int APort) {
  const std::string Server = AServer ? AServer : "";
  // A socket path has no port.
  if (!Server.empty() && Server.front() == '/') return Server;
  return Server + ":" + std::to_string(APort);
}

}  // namespace

// What the thread and the main thread share: the thread writes the outcome
// once, the main thread reads it; Cancel goes the other way.
struct TPrintServiceQuestion::TShared {
  std::mutex Lock;
  TOutcome Outcome = TOutcome::Pending;
  std::vector<std::string> Printers;
  std::string Server;
  std::atomic<bool> Cancel{false};
  TClock::time_point Deadline;

  bool GoOn() const { return !Cancel.load() && TClock::now() < Deadline; }

  void Finish(TOutcome AOutcome, std::vector<std::string> APrinters = {}) {
    std::lock_guard Guard(Lock);
    if (Outcome != TOutcome::Pending) return;
    Outcome = AOutcome;
    Printers = std::move(APrinters);
  }
};

namespace {

// libcups asks this whenever its wait for data has lasted a slice: 1 goes
// on waiting, 0 gives up.
int GoOnWaiting(http_t*, void* AShared) {
  return static_cast<TPrintServiceQuestion::TShared*>(AShared)->GoOn() ? 1 : 0;
}

// The thread: one connection of its own (never the thread's default one,
// which has no bound), one request for the printers' names.
void Ask(std::shared_ptr<TPrintServiceQuestion::TShared> AShared) {
  TPrintServiceQuestion::TShared& S = *AShared;
  const char* Server = cupsServer();
  const int Port = ippPort();
  {
    std::lock_guard Guard(S.Lock);
    S.Server = ServerText(Server, Port);
  }
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(S.Deadline - TClock::now()).count();
  if (Left <= 0 || S.Cancel.load()) {
    S.Finish(TOutcome::NoAnswer);
    return;
  }
  // A connect that does not come up gives up at the bound.
  http_t* Http = httpConnect2(Server, Port, nullptr, AF_UNSPEC, cupsEncryption(), 1, int(Left), nullptr);
  if (!Http) {
    S.Finish(S.GoOn() ? TOutcome::Absent : TOutcome::NoAnswer);
    return;
  }
  httpSetTimeout(Http, WaitSliceSeconds, GoOnWaiting, &S);
  ipp_t* Request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  ipp_t* Response = cupsDoRequest(Http, Request, "/");  // frees Request
  if (Response) {
    std::vector<std::string> Printers;
    for (ipp_attribute_t* A = ippFindAttribute(Response, "printer-name", IPP_TAG_NAME); A;
         A = ippFindNextAttribute(Response, "printer-name", IPP_TAG_NAME))
      if (const char* Name = ippGetString(A, 0, nullptr)) Printers.emplace_back(Name);
    ippDelete(Response);
    S.Finish(TOutcome::Answered, std::move(Printers));
  } else {
    // Without an answer: at the bound it hung; before it the connection
    // ended at once, as a missing service's does.
    S.Finish(S.GoOn() ? TOutcome::Absent : TOutcome::NoAnswer);
  }
  httpClose(Http);
}

}  // namespace

TPrintServiceQuestion::TPrintServiceQuestion(int ABoundMs, std::function<void(const TPrintServiceAnswer&)> ADone,
                                             QObject* AParent)
    : QObject(AParent), FShared(std::make_shared<TShared>()), FOnDone(std::move(ADone)), FBoundMs(ABoundMs) {
  FShared->Deadline = TClock::now() + std::chrono::milliseconds(ABoundMs);
  FTimer = new QTimer(this);
  FTimer->setInterval(CheckEveryMs);
  connect(FTimer, &QTimer::timeout, this, &TPrintServiceQuestion::Check);
  FTimer->start();
  try {
    std::thread(Ask, FShared).detach();
  } catch (const std::system_error& E) {
    // No thread: nobody can ask, and nobody may wait on the window thread.
    CodeSite.SendError(QStringLiteral("Print service: no thread to ask it: %1").arg(QString::fromLocal8Bit(E.what())));
    FShared->Finish(TOutcome::NoAnswer);
  }
}

TPrintServiceQuestion::~TPrintServiceQuestion() {
  FShared->Cancel.store(true);
}

void TPrintServiceQuestion::Check() {
  if (FDone) return;
  TOutcome Outcome;
  TPrintServiceAnswer Answer;
  {
    std::lock_guard Guard(FShared->Lock);
    Outcome = FShared->Outcome;
    Answer.Server = QString::fromStdString(FShared->Server);
    for (const std::string& P : FShared->Printers) Answer.Printers << QString::fromStdString(P);
  }
  const auto Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           TClock::now() - (FShared->Deadline - std::chrono::milliseconds(FBoundMs)))
                           .count();
  Answer.ElapsedMs = int(Elapsed);
  switch (Outcome) {
    case TOutcome::Answered: Answer.State = TPrintServiceState::Answered; break;
    case TOutcome::Absent: Answer.State = TPrintServiceState::Absent; break;
    case TOutcome::NoAnswer: Answer.State = TPrintServiceState::NoAnswer; break;
    case TOutcome::Pending:
      // The bound is the main thread's own: a thread that hangs where its
      // connection cannot see (a name lookup) does not hold the answer up.
      if (Elapsed < FBoundMs) return;
      Answer.State = TPrintServiceState::NoAnswer;
      break;
  }
  FDone = true;
  FTimer->stop();
  FShared->Cancel.store(true);
  if (Answer.State == TPrintServiceState::NoAnswer)
    CodeSite.SendError(QStringLiteral("Print service at %1: no answer within %2 ms")
                             .arg(Answer.Server.isEmpty() ? PrintServiceAddress() : Answer.Server)
                             .arg(FBoundMs));
  // The callback may delete this question.
  auto Done = std::move(FOnDone);
  if (Done) Done(Answer);
}

QString PrintServiceAddress() {
  return QString::fromStdString(ServerText(cupsServer(), ippPort()));
}

namespace {

struct TPrintCount {
  std::mutex Lock;
  std::condition_variable Ended;
  int Running = 0;
};

// Never freed: a print thread may still end while the process's statics go.
TPrintCount& PrintCount() {
  static TPrintCount* Value = new TPrintCount;
  return *Value;
}

}  // namespace

bool TBackgroundPrints::Start(std::function<void()> AJob) {
  TPrintCount& C = PrintCount();
  {
    std::lock_guard Guard(C.Lock);
    ++C.Running;
  }
  auto Body = [Job = std::move(AJob)]() mutable {
    {
      // The job, and with it what it holds (the printer, the page's values),
      // goes before the print counts as ended: the end may take the
      // application away as soon as the count is down.
      std::function<void()> Own = std::move(Job);
      try {
        Own();
      } catch (...) {
        CodeSite.SendException(QStringLiteral("Report: printing"));
      }
      try {
        Own = nullptr;
      } catch (...) {
        CodeSite.SendException(QStringLiteral("Report: letting the printer go"));
      }
    }
    TPrintCount& Count = PrintCount();
    std::lock_guard Guard(Count.Lock);
    --Count.Running;
    Count.Ended.notify_all();
  };
  try {
    std::thread(std::move(Body)).detach();
  } catch (const std::system_error& E) {
    CodeSite.SendError(QStringLiteral("Report: no thread to print on: %1").arg(QString::fromLocal8Bit(E.what())));
    std::lock_guard Guard(C.Lock);
    --C.Running;
    return false;
  }
  return true;
}

int TBackgroundPrints::Running() {
  TPrintCount& C = PrintCount();
  std::lock_guard Guard(C.Lock);
  return C.Running;
}

int TBackgroundPrints::WaitUntil(qint64 ADeadlineMs) {
  TPrintCount& C = PrintCount();
  std::unique_lock Guard(C.Lock);
  C.Ended.wait_for(Guard, std::chrono::milliseconds(std::max<qint64>(0, ADeadlineMs - SteadyClockMs())),
                   [&C] { return C.Running == 0; });
  return C.Running;
}
