#pragma once

// RunCommand: runs AProgram with AArguments (each handed to the program as
// one argument, never through a shell) and appends the lines of its
// standard output to ALines (may be null). Output is read in blocks of up
// to 1000 bytes and split at line feeds; a last line without a line feed is
// kept. A program that cannot be started appends nothing. Blocks its caller
// until the program has ended.
//
// Any thread.

#include <QString>
#include <QStringList>

void RunCommand(const QString& AProgram, const QStringList& AArguments, QStringList* ALines);
