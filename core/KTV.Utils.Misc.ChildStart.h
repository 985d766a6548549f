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
// handling and none blocked, and the environment the program was given
// (without what the program set for itself). What runs in a child between
// its creation and its exec is async-signal-safe and needs little stack.
//
// The standard channels: a process started with descriptor 0, 1 or 2 closed
// (`varnok >&- 2>&-`, as some launchers do it) would have the next file it
// opens on that number, and everything written to its "output" would go
// into that file: the X server's connection, a database. Every process that
// links this unit therefore has /dev/null on a closed 0, 1 or 2 before any
// library's initialisation runs (the executable's pre-initialisation).

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

namespace KTV::Process {

// Starts AProgram (looked up on PATH when it has no "/") with AArguments as
// an argument vector (no shell), detached: standard input from /dev/null,
// standard output and error those the program was started with (/dev/null
// where it had none, or where its 1 or 2 no longer are those channels), no
// other descriptor, a session of its own, every signal in its default
// handling and none blocked. The environment is ChildEnvironment() with
// AExtraEnvironment added (for the started program only). No wait: a thread
// of its own, which holds nothing else, collects the process when it ends.
// Answers the started process's id; 0 when it could not be started (a log
// line and AError, when given, say why).
qint64 StartDetachedChild(const QString& AProgram, const QStringList& AArguments,
                          const QMap<QString, QString>& AExtraEnvironment = {}, QString* AError = nullptr);

// For a QProcess that runs a program and talks to it through its channels
// (QProcess::start): the program gets the standard channels that AProcess
// sets up and no descriptor beyond them, every signal in its default
// handling and none blocked, and AProcess's environment (ChildEnvironment()
// when the caller set none) without what the program set for itself. Call
// before start, after setting the environment; it takes AProcess's child
// process modifier.
void SetCleanChildStart(QProcess& AProcess);

// Sets the variable AName of the program's own environment to AValue, for
// the program itself (a library it uses reads it, as Qt Multimedia reads
// QT_MEDIA_BACKEND): the programs it starts get the value it was given, or
// none. The program's setting holds for them too once something else has
// changed the variable after it.
void SetOwnEnvironmentVariable(const char* AName, const QByteArray& AValue);

// The environment a started program gets: this process's as it stands,
// less what SetOwnEnvironmentVariable set.
QProcessEnvironment ChildEnvironment();

// AEnvironment less what SetOwnEnvironmentVariable set (where it still holds
// the program's own value).
QProcessEnvironment WithoutOwnVariables(QProcessEnvironment AEnvironment);

}  // namespace KTV::Process
