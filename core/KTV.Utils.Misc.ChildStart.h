#pragma once

// How the program starts other programs: clean, so that nothing of the
// program reaches them.
//
// A new process inherits every open descriptor without close-on-exec and
// the signals its parent ignores or blocks. Here that would be the browser
// engine's sockets, pipes and shared memory, files of the built-in
// browser's profile, the sound server's memory: a started program (the
// dealer's web browser, his phone program) would hold them for as long as
// it runs, and the engine's helper processes, which wait for their sockets
// to close, would outlive the program. The program also ignores SIGPIPE and
// SIGXFSZ and keeps its close signals blocked in most threads; a started
// program would inherit that too.
//
// So every program the program starts gets only standard input, output and
// error (or the channels its caller sets up), every signal in its default
// handling and none blocked. What runs in a child between its creation and
// its exec is async-signal-safe.

#include <QMap>
#include <QString>
#include <QStringList>

class QProcess;

namespace KTV::Process {

// Starts AProgram (looked up on PATH when it has no "/") with AArguments as
// an argument vector (no shell), detached: standard input from /dev/null,
// standard output and error those of this process, no other descriptor, a
// session of its own, every signal in its default handling and none blocked.
// The environment is this process's with AExtraEnvironment added (for the
// started program only). No wait: a thread of its own, which holds nothing
// else, collects the process when it ends.
// Answers the started process's id; 0 when it could not be started (a log
// line and AError, when given, say why).
qint64 StartDetachedChild(const QString& AProgram, const QStringList& AArguments,
                          const QMap<QString, QString>& AExtraEnvironment = {}, QString* AError = nullptr);

// For a QProcess that runs a program and talks to it through its channels
// (QProcess::start): the program gets the standard channels that AProcess
// sets up and no descriptor beyond them, every signal in its default
// handling and none blocked. Call before start; it takes AProcess's child
// process modifier.
void SetCleanChildStart(QProcess& AProcess);

}  // namespace KTV::Process
