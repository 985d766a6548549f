// fake-dataserver: a stand-in data server on 127.0.0.1 for tests and for
// watching the result stream locally.
//
//   fake-dataserver [--port N] [--script <folder>] [--log <file>]
//
// --port 0 (the default) lets the OS pick a port. The first line on stdout is
// "LISTENING <port>". Each request is logged as one line (the raw request
// line, a tab, "UA=" and the User-Agent) to --log or to stdout. SIGINT or
// SIGTERM stops the server.

#include "tools/fake-dataserver/TFakeDataServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <pthread.h>

namespace {

int Usage(const char* AMessage) {
  if (AMessage) std::cerr << "fake-dataserver: " << AMessage << "\n";
  std::cerr << "usage: fake-dataserver [--port N] [--script <folder>] [--log <file>]\n";
  return 2;
}

bool ParsePort(const std::string& AText, int& APort) {
  if (AText.empty() || AText.size() > 5) return false;
  for (char C : AText)
    if (C < '0' || C > '9') return false;
  APort = std::stoi(AText);
  return APort <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  int Port = 0;
  std::string Script, LogFile;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--help" || Arg == "-h") return Usage(nullptr), 0;
    if (I + 1 >= argc) return Usage(("missing value after " + Arg).c_str());
    const std::string Value = argv[++I];
    if (Arg == "--port") {
      if (!ParsePort(Value, Port)) return Usage("--port takes a number from 0 to 65535");
    } else if (Arg == "--script") {
      Script = Value;
    } else if (Arg == "--log") {
      LogFile = Value;
    } else {
      return Usage(("unknown option " + Arg).c_str());
    }
  }

  // SIGINT and SIGTERM are taken by sigwait below, on this thread only.
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);

  std::ofstream LogStream;
  std::ostream* Log = &std::cout;
  if (!LogFile.empty()) {
    LogStream.open(LogFile, std::ios::out | std::ios::app);
    if (!LogStream) {
      std::cerr << "fake-dataserver: cannot open log file " << LogFile << "\n";
      return 1;
    }
    Log = &LogStream;
  }

  TFakeDataServer Server;
  Server.SetScriptFolder(Script);
  Server.SetLogStream(Log);
  if (!Server.Start(Port)) {
    std::cerr << "fake-dataserver: cannot listen on 127.0.0.1:" << Port << "\n";
    return 1;
  }
  std::cout << "LISTENING " << Server.Port() << std::endl;

  int Signal = 0;
  sigwait(&Signals, &Signal);
  Server.Stop();
  return 0;
}
