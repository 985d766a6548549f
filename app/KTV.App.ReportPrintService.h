#pragma once

// TPrintServiceQuestion: asks the print service (CUPS, found as Qt's print
// support finds it: CUPS_SERVER, client.conf, the local socket) for its
// printers on a thread of its own, and tells the main thread within a bound.
//
// Qt's print support talks to the print service synchronously, each request
// waiting up to a minute for an answer: a QPrinter for a printer, the print
// dialog and sending the job all do. A service that accepts connections and
// never answers (a hung cupsd, a print server behind a dead link) would
// freeze the window for minutes. The report therefore asks first, here, and
// opens the print dialog only once the service has shown that it answers,
// or that there is none (a refused connection fails at once, and Qt then
// offers printing into a PDF file).
//
// The question runs on a detached thread that touches nothing but libcups
// and the shared state of its question: the main thread never waits for it.
// Its connection gives up at the bound (or soon after the question was
// dropped) by itself; a name lookup of the server's host, which nothing can
// cut short, may keep the thread a while longer, but the answer has gone out
// at the bound all the same.
//
// Main thread only (the thread's own code aside).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class TPrintServiceState {
  // The service answered within the bound.
  Answered,
  // No service to talk to: the connection was refused or failed at once,
  // or it ended without an answer before the bound. Nothing will wait on it.
  Absent,
  // No answer within the bound.
  NoAnswer,
};

struct TPrintServiceAnswer {
  TPrintServiceState State = TPrintServiceState::NoAnswer;
  // The printers the service named (Answered only).
  QStringList Printers;
  // Where it was asked ("/run/cups/cups.sock", "printhost:631").
  QString Server;
  // Milliseconds from the question to its answer.
  int ElapsedMs = 0;
};

class TPrintServiceQuestion final : public QObject {
  Q_OBJECT

public:
  // How long the dealer waits at most before he is told that the print
  // service does not answer. A local service answers in milliseconds, a
  // print server on the office network in well under a second.
  static constexpr int DefaultBoundMs = 5000;

  // Starts the question; ADone runs once, on the main thread, with the
  // answer (never inside Ask). Deleting the question (or AParent) drops it:
  // ADone does not run, and the thread gives up soon.
  TPrintServiceQuestion(int ABoundMs, std::function<void(const TPrintServiceAnswer&)> ADone,
                        QObject* AParent = nullptr);
  ~TPrintServiceQuestion() override;

  bool IsDone() const { return FDone; }

  struct TShared;

private:
  void Check();

  std::shared_ptr<TShared> FShared;
  std::function<void(const TPrintServiceAnswer&)> FOnDone;
  int FBoundMs;
  bool FDone = false;
  class QTimer* FTimer = nullptr;
};

// The print service's whereabouts as Qt's print support will use them
// ("/run/cups/cups.sock", "localhost:631"), for messages and the log.
QString PrintServiceAddress();

// The prints that run on threads of their own: painting a page and handing
// it to the print service, which waits on the service and may take long or
// hang. They are counted here, so that the program's end waits for them
// within its bound instead of pulling the application object and the
// process's statics away under them, and can tell when one was cut off.
// Any thread.
class TBackgroundPrints {
public:
  TBackgroundPrints() = delete;

  // Runs AJob on a thread of its own; an exception it throws is logged.
  // False when no thread could be made (AJob did not run).
  static bool Start(std::function<void()> AJob);
  // The prints running now.
  static int Running();
  // Waits until no print runs, at most until ADeadlineMs (the steady
  // clock's milliseconds, as SteadyClockMs). The number still running then.
  static int WaitUntil(qint64 ADeadlineMs);
};
