/*
 * Swaps Qt's process-wide message handler for one that stores what the logging shim writes, then
 * checks level, category and text. A call on CodeSite passes the filter rules, reaches Capture and
 * ends in the Lines vector of the running fixture. Handler and rules are global state, so SetUp
 * and TearDown set and undo them around each fixture test. The throttle is checked twice: alone
 * with made-up times, then through CodeSite.
 */
#include "core/CodeSiteLogging.h"
#include "core/KTV.Classes.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <functional>

#include <new>
#include <stdexcept>
#include <vector>

namespace {

struct TLine {
  QtMsgType Type;
  QString Category;
  QString Text;
};

// The Lines of the running fixture, null outside a test. Qt takes a plain function pointer as
// handler, so Capture cannot hold a fixture of its own.
std::vector<TLine>* GLines = nullptr;

// A message without a category is stored with an empty one. The vector has no lock, so tests using
// the fixture log from their own thread.
void Capture(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
  if (GLines) GLines->push_back({AType, QString::fromUtf8(AContext.category ? AContext.category : ""), AText});
}

// Collects every line the logging shim writes while it lives; restores the
// default rules afterwards.
class Diagnostics : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the handler is installed, so that the first captured line already has a place to
    // go.
    GLines = &Lines;
    FOld = qInstallMessageHandler(Capture);
    QLoggingCategory::setFilterRules(QString());
  }
  void TearDown() override {
    QLoggingCategory::setFilterRules(QString());
    // The old handler returns before GLines is nulled and before Lines is destroyed with the
    // fixture.
    qInstallMessageHandler(FOld);
    GLines = nullptr;
  }
  std::vector<TLine> Lines;

private:
  QtMessageHandler FOld = nullptr;
};

TEST_F(Diagnostics, ByDefaultOnlyErrorsAreWrittenWithCategoryAndPlace) {
  CodeSite.EnterMethod(QStringLiteral("Quiet"));
  CodeSite.Send(QStringLiteral("value"), 42);
  CodeSite.SendMsg(QStringLiteral("an info"));
  // The front line is only read when the assertion fails, which is when Lines has one.
  ASSERT_TRUE(Lines.empty()) << Lines.front().Text.toStdString();

  CodeSite.SendError(QStringLiteral("Datei fehlt: ä"));
  ASSERT_EQ(Lines.size(), 1u);
  // The shim's errors arrive at Qt's warning level.
  EXPECT_EQ(Lines[0].Type, QtWarningMsg);
  EXPECT_EQ(Lines[0].Category, QStringLiteral("varnok.core"));
  EXPECT_TRUE(Lines[0].Text.startsWith(QStringLiteral("Datei fehlt: ä"))) << Lines[0].Text.toStdString();
  EXPECT_TRUE(Lines[0].Text.contains(QStringLiteral("DiagnosticsTest.cpp:"))) << Lines[0].Text.toStdString();
}

TEST_F(Diagnostics, RulesTurnDebugAndInfoOn) {
  QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
  CodeSite.Send(QStringLiteral("count"), 7);
  CodeSite.SendMsg(QStringLiteral("hello"));
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0].Type, QtDebugMsg);
  EXPECT_TRUE(Lines[0].Text.startsWith(QStringLiteral("count = 7")));
  EXPECT_EQ(Lines[1].Type, QtInfoMsg);
}

TEST_F(Diagnostics, CaughtExceptionsAreLoggedWithTypeAndMessage) {
  struct Case {
    std::function<void()> Throw;
    QString Expected;
  } const Cases[] = {
      {[] { throw EJSONError(QStringLiteral("kein JSON")); }, QStringLiteral("EJSONError: kein JSON")},
      {[] { throw std::runtime_error("disk full"); }, QStringLiteral("std::runtime_error: disk full")},
      {[] { throw std::bad_alloc(); }, QStringLiteral("std::bad_alloc: std::bad_alloc")},
      {[] { throw 5; }, QStringLiteral("int (no message)")},
  };
  for (const Case& C : Cases) {
    Lines.clear();
    try {
      C.Throw();
    } catch (...) {
      // No exception object is passed, so the call has to stand inside the catch block, where the
      // current exception can still be reached.
      CodeSite.SendException(QStringLiteral("Reading the reply"));
    }
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].Type, QtWarningMsg);
    EXPECT_TRUE(Lines[0].Text.startsWith(QStringLiteral("Reading the reply: ") + C.Expected))
        << Lines[0].Text.toStdString();
  }
}

TEST_F(Diagnostics, RepeatedErrorsAreWrittenOnceAMinuteWithTheCountLeftOut) {
  // A key is admitted again once 60000 ms have passed since its last admitted line, the bound
  // included. "a" passes at 0, is refused at 1000 and 59999, and passes at 60000 with 2 left out.
  // "b" runs on its own clock from 30000, so 60001 is too early for it.
  struct Step {
    const char* Key;
    qint64 AtMs;
    bool Admitted;
    int LeftOut;
  } const Steps[] = {
      {"a", 0, true, 0},      {"a", 1000, false, 0},  {"a", 59999, false, 0}, {"b", 30000, true, 0},
      {"a", 60000, true, 2},  {"a", 60001, false, 0}, {"b", 60001, false, 0}, {"a", 120000, true, 1},
      {"b", 200000, true, 1},
  };
  TLogThrottle Throttle(60000);
  for (const Step& S : Steps) {
    // The count is only compared for admitted steps; -1 would show that Admit left it unset.
    int LeftOut = -1;
    EXPECT_EQ(Throttle.Admit(QString::fromLatin1(S.Key), S.AtMs, LeftOut), S.Admitted) << S.Key << " " << S.AtMs;
    if (S.Admitted) { EXPECT_EQ(LeftOut, S.LeftOut) << S.Key << " " << S.AtMs; }
  }

  // The same error from the same place, many times at once: one line.
  for (int I = 0; I < 5; ++I) CodeSite.SendErrorThrottled(QStringLiteral("Datei kaputt"));
  for (int I = 0; I < 5; ++I) {
    try {
      throw std::runtime_error("disk full");
    } catch (...) {
      CodeSite.SendExceptionThrottled(QStringLiteral("Writing the cache"));
    }
  }
  CodeSite.SendErrorThrottled(QStringLiteral("Datei kaputt"));  // another place
  // One line from each loop and one from the single call: the same text from another place counts
  // as another error.
  ASSERT_EQ(Lines.size(), 3u);
  for (const TLine& L : Lines) {
    EXPECT_EQ(L.Type, QtWarningMsg);
    EXPECT_EQ(L.Category, QStringLiteral("varnok.core"));
  }
  EXPECT_TRUE(Lines[0].Text.startsWith(QStringLiteral("Datei kaputt ("))) << Lines[0].Text.toStdString();
  EXPECT_TRUE(Lines[1].Text.startsWith(QStringLiteral("Writing the cache: std::runtime_error: disk full (")))
      << Lines[1].Text.toStdString();
  EXPECT_TRUE(Lines[2].Text.startsWith(QStringLiteral("Datei kaputt ("))) << Lines[2].Text.toStdString();
}

// Needs no fixture, as nothing is logged. A folder name has to match whole: "my-storage" does not
// give storage, the later "core" does. "tests" is passed over in favour of "engine", and a bare
// file name falls back to varnok.core.
TEST(DiagnosticsCategories, TheCallersFolderNamesTheCategory) {
  struct Case {
    const char* File;
    const char* Category;
  } const Cases[] = {
      {"/work/main/engine/KTV.Threads.Data.cpp", "varnok.engine"},
      {"../../storage/KTV.Database.Helper.cpp", "varnok.storage"},
      {"platform/KTV.Platform.Sound.cpp", "varnok.platform"},
      {"/src/services/mail/KTV.Mail.cpp", "varnok.services"},
      {"/src/tests/engine/ErrorPagesTest.cpp", "varnok.engine"},
      {"/src/core/KTV.Paths.cpp", "varnok.core"},
      {"/home/u/my-storage/core/KTV.Paths.cpp", "varnok.core"},
      {"KTV.Paths.cpp", "varnok.core"},
  };
  for (const Case& C : Cases)
    EXPECT_STREQ(CodeSiteCategoryOf(C.File).categoryName(), C.Category) << C.File;
}

}  // namespace
