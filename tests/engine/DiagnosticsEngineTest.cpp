// A reply that breaks a search's filter leaves a trace: one warning line in
// the engine's logging category that names the error, however many items
// the broken search meets.

#include "ParserTestSupport.h"

#include <QLoggingCategory>

#include <mutex>
#include <vector>

namespace {

struct TLine {
  QtMsgType Type;
  QString Category;
  QString Text;
};

std::mutex GLock;
std::vector<TLine>* GLines = nullptr;

void Capture(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
  std::lock_guard<std::mutex> Guard(GLock);
  if (GLines) GLines->push_back({AType, QString::fromUtf8(AContext.category ? AContext.category : ""), AText});
}

class Diagnostics : public TParserFixture {
protected:
  void SetUp() override {
    TParserFixture::SetUp();
    GLines = &Lines;
    FOld = qInstallMessageHandler(Capture);
  }
  void TearDown() override {
    qInstallMessageHandler(FOld);
    {
      std::lock_guard<std::mutex> Guard(GLock);
      GLines = nullptr;
    }
    TParserFixture::TearDown();
  }
  std::vector<TLine> Warnings(const QString& ACategory) {
    std::lock_guard<std::mutex> Guard(GLock);
    std::vector<TLine> Result;
    for (const TLine& L : Lines)
      if (L.Type == QtWarningMsg && L.Category == ACategory) Result.push_back(L);
    return Result;
  }
  std::vector<TLine> Lines;

private:
  QtMessageHandler FOld = nullptr;
};

TEST_F(Diagnostics, ABrokenSearchLeavesOneWarningNamingItsError) {
  TKFZDataParser::TSearchList Searches;
  auto Broken = OpenCarSearch(41);
  Broken->TextSearch = QStringLiteral("{\"type\":0, \"cases\": [");  // a rule text cut off
  Searches.Add(std::move(Broken));
  Searches.Add(MakeSearch(42, "VW", false, false, false, false, 0));

  json Items = json::array();
  for (int I = 0; I < 20; ++I) Items.push_back(CarItem(I, "VW"));
  TKFZDataParser Parser(-1, HandOver);
  Parse(Parser, Reply(Items), Searches);
  Parse(Parser, Reply(Items), Searches);

  const std::vector<TLine> Engine = Warnings(QStringLiteral("varnok.engine"));
  ASSERT_EQ(Engine.size(), 1u);
  EXPECT_TRUE(Engine[0].Text.contains(QStringLiteral("EJSONError"))) << Engine[0].Text.toStdString();
  EXPECT_TRUE(Engine[0].Text.contains(QStringLiteral("no valid JSON"))) << Engine[0].Text.toStdString();
  // The sound search still matched every item: the broken one stopped nothing else.
  size_t Matched = 0;
  for (const auto& Call : Receiver.Calls())
    if (Call.Kind == TRecordingReceiver::ckBatch) Matched += Call.Ads.size();
  EXPECT_EQ(Matched, 40u);
}

}  // namespace
