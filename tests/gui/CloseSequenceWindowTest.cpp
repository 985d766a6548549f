// The close sequence with the real window, offscreen: the first close is
// refused and asks with a real message box over the window, which keeps
// painting; Yes stops the stream, makes the backup and closes the window; a
// forced close asks nothing and closes after the stream stopped.

#include "app/KTV.App.CloseSequence.h"
#include "engine/KTV.Data.Handling.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "core/KTV.Paths.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

namespace {

class TStopLog final : public IStreamControl {
public:
  bool IsRunning() override { return Running; }
  void Start(TStopMode) override { Running = true; }
  void Stop(TStopMode AMode) override {
    Running = false;
    Stops << int(AMode);
  }
  bool Running = true;
  QList<int> Stops;
};

class CloseSequence : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    // The program's own text of the close question.
    const QByteArray Lang = ReadTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"));
    WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                  Lang + QStringLiteral("33=Möchten Sie Varnok Zuro wirklich beenden?\\nWährend das Programm "
                                        "geschlossen ist, erhalten Sie keine neuen Treffer.\n")
                             .toUtf8());
    StreamSeam = &Stream;
  }
  QMessageBox* OpenBox() {
    for (QWidget* Top : QApplication::topLevelWidgets())
      if (auto* Box = qobject_cast<QMessageBox*>(Top); Box && Box->isVisible()) return Box;
    return nullptr;
  }
  TStopLog Stream;
};

TEST_F(CloseSequence, TheRealWindowAsksOverItselfAndClosesAfterYesWhilePainting) {
  std::unique_ptr<TQtDialogs> QtDialogs = std::make_unique<TQtDialogs>();
  DialogsOverride = QtDialogs.get();
  Make();
  QtDialogs->SetParentWindow(&W());
  ShowSignedIn();

  EXPECT_FALSE(W().close()) << "the first close is refused";
  EXPECT_TRUE(W().isVisible());
  QMessageBox* Box = nullptr;
  ASSERT_TRUE(ServeEventsUntil([&] { return (Box = OpenBox()) != nullptr; }, 20000));
  EXPECT_TRUE(Box->text().contains(QStringLiteral("wirklich beenden")));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Box, 15000)) << "the question is not on the screen";
  TScreenshot::Save(*Box, QStringLiteral("question"));
  TScreenshot::Save(W(), QStringLiteral("window"));
  EXPECT_FALSE(W().close()) << "a second close while the question is open is refused";

  // Paints continue while the sequence runs: each paint notes the steps
  // started by then. A timer due during a wait fires before the wait's own,
  // which is due later, so a wait on a timer always sees a paint, however
  // slow the machine; a wait that blocks the thread sees none.
  QList<int> PaintedAtStep;
  QTimer Repaint;
  QObject::connect(&Repaint, &QTimer::timeout, &W(), [&] {
    W().repaint();
    const TCloseSequence* Seq = W().CloseSequence();
    if (Seq && Seq->Running()) PaintedAtStep << int(Seq->Trace().size());
  });
  Repaint.start(20);
  QAbstractButton* Yes = Box->button(QMessageBox::Yes);
  ASSERT_NE(Yes, nullptr);
  Yes->click();
  ASSERT_TRUE(ServeEventsUntil([&] { return !W().isVisible(); }, 20000));
  ASSERT_NE(W().CloseSequence(), nullptr);
  const QStringList Steps = W().CloseSequence()->Trace();
  EXPECT_EQ(Steps.count(QStringLiteral("wait")), 2) << Steps.join(QStringLiteral(", ")).toStdString();
  for (int I = 0; I < Steps.size(); ++I) {
    if (Steps[I] == QStringLiteral("wait")) {
      EXPECT_TRUE(PaintedAtStep.contains(I + 1)) << "the window stood still during the wait of step " << I;
    }
  }
  EXPECT_EQ(Stream.Stops, QList<int>{int(smAll)});
  EXPECT_TRUE(QFileInfo::exists(GetKTVBackupDirPath() + QStringLiteral("backup.pdb")));
  EXPECT_NE(DM().CurrentProperties().LastBackup, 0);
  ASSERT_NE(W().CloseSequence(), nullptr);
  EXPECT_TRUE(W().CloseSequence()->Finished());
  FWindow.reset();
  Destroy();
}

TEST_F(CloseSequence, AForcedCloseOfTheRealWindowAsksNothingAndMakesNoBackup) {
  Make();
  ShowSignedIn();
  DM().SetForcedClose(true);
  W().close();
  ASSERT_TRUE(ServeEventsUntil([&] { return !W().isVisible(); }, 20000));
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_EQ(Stream.Stops, QList<int>{int(smAll)});
  EXPECT_FALSE(QFileInfo::exists(GetKTVBackupDirPath() + QStringLiteral("backup.pdb")));
}

}  // namespace
