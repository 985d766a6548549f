/*
 * Runs a program to its end, draining its standard output block by block and cutting it into lines
 * as they complete.
 */
#include "app/KTV.OSX.Utils.POpen.h"
#include "core/KTV.Utils.Misc.ChildStart.h"

#include <QByteArray>
#include <QProcess>

namespace {

constexpr qint64 BlockSize = 1000;

// Moves complete lines out of APending; "ab\ncd" yields "ab" and leaves "cd" for the next block.
// Only whole lines are decoded, so a multi-byte character split between two blocks is joined
// first. With a null ALines the text is still consumed.
void TakeLines(QByteArray& APending, QStringList* ALines) {
  qsizetype LF;
  while ((LF = APending.indexOf('\n')) >= 0) {
    if (ALines) ALines->append(QString::fromLocal8Bit(APending.left(LF)));
    APending.remove(0, LF + 1);
  }
}

}  // namespace

void RunCommand(const QString& AProgram, const QStringList& AArguments, QStringList* ALines) {
  QProcess Process;
  Process.setProcessChannelMode(QProcess::SeparateChannels);
  Process.setStandardInputFile(QProcess::nullDevice());
  KTV::Process::SetCleanChildStart(Process);
  Process.start(AProgram, AArguments, QIODevice::ReadOnly);
  if (!Process.waitForStarted(-1)) return;
  QByteArray Pending;
  char Block[BlockSize];
  for (;;) {
    while (Process.bytesAvailable() > 0) {
      const qint64 N = Process.read(Block, BlockSize);
      if (N <= 0) break;
      Pending.append(Block, N);
      TakeLines(Pending, ALines);
    }
    if (Process.state() == QProcess::NotRunning) break;
    // The 100 ms limit lets the loop check the state again even when no output comes.
    Process.waitForReadyRead(100);
  }
  // What arrived with the end of the program.
  while (Process.bytesAvailable() > 0) {
    const qint64 N = Process.read(Block, BlockSize);
    if (N <= 0) break;
    Pending.append(Block, N);
    TakeLines(Pending, ALines);
  }
  if (!Pending.isEmpty() && ALines) ALines->append(QString::fromLocal8Bit(Pending));
  Process.waitForFinished(-1);
}
