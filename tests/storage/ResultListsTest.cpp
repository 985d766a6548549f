/*
 * Checks the records for marketplace results and server messages, and the lists that hold them.
 * The first tests copy a record through Assign and compare the fields, then parse server texts
 * into messages. The last one fills both lists with subclasses whose destructors count into
 * globals, so that every deletion by a list shows up as a number. Those counters are shared state
 * and start from zero in the test that reads them.
 */
#include "storage/KTV.Defines.MarketplaceResults.h"
#include "storage/KTV.Defines.Messages.h"
#include "TestSupport.h"

#include <cmath>

namespace {

TEST(ResultLists, MarketplaceResultCopyOwnsItsLines) {
  TMarketplaceResult A;
  A.DownloadURL = QStringLiteral("https://example.invalid/ad/1");
  A.IntID = QStringLiteral("4711");
  A.DoDirectCall = true;
  A.AutoText = {QStringLiteral("eins"), QStringLiteral("zwei")};
  A.FreeText = QStringLiteral("frei");

  TMarketplaceResult B;
  // B starts with a line of its own, so an Assign that appended instead of replacing would fail
  // the comparison below.
  B.AutoText = {QStringLiteral("alt")};
  B.Assign(&A);
  EXPECT_EQ(B.DownloadURL, A.DownloadURL);
  EXPECT_EQ(B.IntID, A.IntID);
  EXPECT_TRUE(B.DoDirectCall);
  EXPECT_EQ(B.FreeText, A.FreeText);
  EXPECT_EQ(B.AutoText, (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));

  // Changing and growing B's list must leave A's two lines as they were.
  B.AutoText[0] = QStringLiteral("geändert");
  B.AutoText.append(QStringLiteral("drei"));
  EXPECT_EQ(A.AutoText, (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));

  TMessageEntry M;
  EXPECT_THROW(B.Assign(&M), EConvertError);
  EXPECT_THROW(M.Assign(&A), EConvertError);
}

TEST(ResultLists, MessageAssignCopiesAllFields) {
  TMessageEntry A;
  A.ID = 3;
  A.MSGID = QStringLiteral("m3");
  // 45000.5 has an exact binary form, so the copy can be compared with plain equality.
  A.Date = 45000.5;
  A.Subject = QStringLiteral("s");
  A.UserMessage = QStringLiteral("u");
  TMessageEntry B;
  B.Assign(&A);
  EXPECT_EQ(B.ID, 3);
  EXPECT_EQ(B.MSGID, A.MSGID);
  EXPECT_EQ(B.Date, 45000.5);
  EXPECT_EQ(B.Subject, A.Subject);
  EXPECT_EQ(B.UserMessage, A.UserMessage);
}

TEST(ResultLists, ServerMessageText) {
  const struct {
    QString Text;
    QString MSGID;
    QString Subject;
    QString Body;
  } Cases[] = {
      {QStringLiteral("7|Betreff\\nZeile|Text\\nA"), QStringLiteral("7"), QStringLiteral("Betreff\n\rZeile"),
       QStringLiteral("Text\n\rA")},
      {QStringLiteral("8|Nur Betreff"), QStringLiteral("8"), QStringLiteral("Nur Betreff"), QString()},
      {QStringLiteral("9|a|b|c"), QStringLiteral("9"), QStringLiteral("a"), QStringLiteral("b|c")},
      {QStringLiteral("10||\\n\\n"), QStringLiteral("10"), QString(), QStringLiteral("\n\r\n\r")},
      {QStringLiteral("11|back\\\\slash|x\\y"), QStringLiteral("11"), QStringLiteral("back\\\\slash"),
       QStringLiteral("x\\y")},
      {QString(), QString(), QString(), QString()},
  };
  for (const auto& C : Cases) {
    // The text carries no date; the message gets the time of parsing, which must lie between these
    // two readings.
    const TDateTime Before = Now();
    const auto M = TMessageEntry::FromServerText(C.Text);
    const TDateTime After = Now();
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->MSGID, C.MSGID) << C.Text.toStdString();
    EXPECT_EQ(M->Subject, C.Subject) << C.Text.toStdString();
    EXPECT_EQ(M->UserMessage, C.Body) << C.Text.toStdString();
    EXPECT_EQ(M->ID, 0);
    EXPECT_GE(M->Date, Before);
    EXPECT_LE(M->Date, After);
  }
  // Pins the order of the break characters by position: 7 letters, LF at index 7, CR at 8, then 5
  // letters make 14.
  const auto M = TMessageEntry::FromServerText(QStringLiteral("7|Betreff\\nZeile|x"));
  ASSERT_EQ(M->Subject.size(), 14);
  EXPECT_EQ(M->Subject[7], QChar(10));
  EXPECT_EQ(M->Subject[8], QChar(13));
}

int GFreedMessages = 0;
class TCountedMessage : public TMessageEntry {
public:
  ~TCountedMessage() override { ++GFreedMessages; }
};
int GFreedResults = 0;
class TCountedResult : public TMarketplaceResult {
public:
  ~TCountedResult() override { ++GFreedResults; }
};

TEST(ResultLists, ListsOwnTheirItems) {
  GFreedMessages = 0;
  GFreedResults = 0;
  // Both live on the stack outside the inner block, so their destructors run only after the final
  // counts.
  TCountedMessage OutsideMessage;
  TCountedResult OutsideResult;
  {
    TMessageEntries Messages;
    TMarketplaceResults Results;
    for (int I = 0; I < 3; ++I) {
      auto* M = new TCountedMessage;
      M->ID = I;
      EXPECT_EQ(Messages.Add(M), I);
      auto* R = new TCountedResult;
      R->IntID = QString::number(I);
      EXPECT_EQ(Results.Add(R), I);
    }
    // Removing an item the list does not hold gives -1 and frees nothing.
    EXPECT_EQ(Messages.Remove(&OutsideMessage), -1);
    EXPECT_EQ(Results.Remove(&OutsideResult), -1);
    EXPECT_EQ(GFreedMessages + GFreedResults, 0);

    EXPECT_EQ(Results.Remove(Results[0]), 0);
    EXPECT_EQ(GFreedResults, 1);
    // After the removal the list holds "1", "2"; the exchange puts "2" first.
    Results.Exchange(0, 1);
    EXPECT_EQ(Results[0]->IntID, QStringLiteral("2"));
    // Order 0, 1, 2 becomes 2, 0, 1, which also gives the later Sort something to do.
    Messages.Move(2, 0);
    EXPECT_EQ(Messages[0]->ID, 2);
    EXPECT_THROW(Messages.Exchange(0, 3), EListError);
    EXPECT_THROW(Messages.Move(3, 0), EListError);

    int Calls = 0;
    TMessageEntries Empty;
    Empty.Sort([&](const TMessageEntry*, const TMessageEntry*) { return ++Calls, 0; });
    EXPECT_EQ(Calls, 0);
    Messages.Sort([](const TMessageEntry* A, const TMessageEntry* B) { return A->ID - B->ID; });
    EXPECT_EQ(Messages[0]->ID, 0);
    EXPECT_EQ(Messages[2]->ID, 2);

    Messages.Clear();
    EXPECT_EQ(GFreedMessages, 3);
    EXPECT_EQ(Messages.Count(), 0);
  }
  // Messages was already cleared, so its destructor must add nothing; Results frees its remaining
  // two, 1 + 2 = 3.
  EXPECT_EQ(GFreedMessages, 3);
  EXPECT_EQ(GFreedResults, 3);
}

}  // namespace
