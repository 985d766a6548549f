// The status bar's connection label: result threads that ended by themselves
// are named there until their group is started or stopped again. (Apart
// from the intake's tests: the stream owner's header and the list model's
// cannot share a unit.)

#include "DataModuleFixture.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <set>

namespace {

class StreamEnds : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    // A data-server address the result threads refuse: they end at once.
    WriteTestFile(TServerDataHandling::ServerIniFileName(), "[serverdata]\nserver=http://192.0.2.1\n");
    Create();
  }
  bool ServeUntil(const std::function<bool()>& APredicate) {
    QElapsedTimer T;
    T.start();
    while (!APredicate() && T.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return APredicate();
  }
};

TEST_F(StreamEnds, AThreadThatEndsByItselfShowsInTheConnectionLabel) {
  Shell.ClearCalls();
  DM().StartStream(smPKW);
  EXPECT_EQ(Shell.Calls().value(0), QStringLiteral("SetConnectionText(Verbunden)"));
  ASSERT_TRUE(ServeUntil([&] { return Shell.ConnectionText() == QStringLiteral("Unterbrochen: PKW"); }))
      << Shell.ConnectionText().toStdString();
  EXPECT_EQ(DM().EndedStreamTypes(), (std::set<TSearchEntryType>{sePKW}));
  DM().StopStream(smPKW);
  EXPECT_EQ(Shell.ConnectionText(), QStringLiteral("Verbunden"));
  EXPECT_TRUE(DM().EndedStreamTypes().empty());
}

TEST_F(StreamEnds, EndedTypesStayNamedUntilTheirGroupStartsOrStops) {
  DM().StreamThreadEnded(seTruckBig);
  EXPECT_EQ(Shell.ConnectionText(), QStringLiteral("Unterbrochen: LKW"));
  DM().StreamThreadEnded(seTumbril);
  DM().StreamThreadEnded(sePKW);
  EXPECT_EQ(Shell.ConnectionText(), QStringLiteral("Unterbrochen: PKW, Anhänger, LKW"));
  DM().StopStream(smPKW);
  EXPECT_EQ(Shell.ConnectionText(), QStringLiteral("Unterbrochen: Anhänger, LKW"));
  DM().StopStream(smOther);
  EXPECT_EQ(Shell.ConnectionText(), QStringLiteral("Verbunden"));
}

}  // namespace
