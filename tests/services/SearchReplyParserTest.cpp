// TKFZParser::ParseJSON: the search service's reply turned into car ads, key
// by key, with the failure rules of the whole call, one element and one field.

#include "services/search/KTV.Data.Parser.Reply.h"
#include "storage/KTV.Database.PriceHistory.h"
#include "ReplyParserFixture.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace {

using json = nlohmann::json;

// The tests share one result list, which each Parse empties first. Entry pointers taken from it
// are therefore valid only until the next Parse or One.
class SearchReplyParser : public TReplyParserTest {
 protected:
  // Parses AReply; the records stay in Entries.
  bool Parse(const QString& AReply, TKFZParser& AParser, bool AHistory = false, int SEID = 7) {
    // Without this, the records of an earlier call would be counted again, since many tests parse
    // several replies in a loop.
    Entries.Clear();
    return AParser.ParseJSON(AReply, Entries, 48.14, 11.58, SEID, AHistory);
  }
  bool Parse(const json& AReply, bool AHistory = false) {
    // The parser may go at the end of this call, as the records live in Entries. It is made
    // without price history, so AHistory alone cannot bring old prices in.
    TKFZParser P(false);
    return Parse(QString::fromStdString(AReply.dump()), P, AHistory);
  }
  // One element; nullptr when it was discarded.
  TKFZDataEntry* One(const json& AElement) {
    // A discarded element does not fail the call, so true is expected in either case, and the null
    // pointer tells the caller that the element was dropped.
    EXPECT_TRUE(Parse(json::array({AElement})));
    EXPECT_LE(Entries.Count(), 1);
    return Entries.Count() == 1 ? Entries[0] : nullptr;
  }

  _TObjectlist<TKFZDataEntry> Entries;
};

json Base() { return {{"intid", "A1"}, {"platform", "2"}, {"price", "10000"}}; }
// AItem is a copy, so the caller's object stays as it was. Keys already present are overwritten,
// new ones are added.
json With(json AItem, const json& AChanges) {
  for (const auto& [K, V] : AChanges.items()) AItem[K] = V;
  return AItem;
}
json Without(json AItem, const char* AKey) {
  AItem.erase(AKey);
  return AItem;
}

// Wall-clock time in the time zone that the fixture pins to Europe/Berlin.
TDateTime Local(int Y, int M, int D, int H, int N, int S) { return EncodeDateTime(Y, M, D, H, N, S); }

}  // namespace

TEST_F(SearchReplyParser, WholeCallFailures) {
  // Only an array at the top level is a valid reply, and an empty one is a success. Any other JSON
  // value fails just like broken text, and no case leaves an entry behind.
  struct {
    const char* Reply;
    bool Result;
  } Cases[] = {{"[]", true}, {"{}", false}, {"not json", false}, {"[1", false}, {"\"x\"", false}};
  for (const auto& C : Cases) {
    TKFZParser P(false);
    EXPECT_EQ(Parse(QString::fromUtf8(C.Reply), P), C.Result) << C.Reply;
    EXPECT_EQ(Entries.Count(), 0) << C.Reply;
  }
}

TEST_F(SearchReplyParser, ReferenceDatabases) {
  // The fuel code needs the label database and the coordinates need the geodata, so one reply
  // touches both files.
  const QString Reply = QStringLiteral(R"([{"intid":"A","fuel":"1","lat":52.52,"lon":13.40}])");
  ASSERT_TRUE(QFile::remove(Resource("ktvc.db")));
  {
    TKFZParser P(false);
    ASSERT_TRUE(Parse(Reply, P));
    ASSERT_EQ(Entries.Count(), 1);
    EXPECT_EQ(Entries[0]->Fuel, u"1");  // no label database: the code stays
    EXPECT_EQ(Entries[0]->Distance, 505);
  }
  // A missing label file is tolerated, but one with unreadable content is not. The parser above is
  // gone by now, so this one meets the new file.
  WriteTestFile(Resource("ktvc.db"), QByteArray("this is not a database file, just text"));
  {
    TKFZParser P(false);
    EXPECT_FALSE(Parse(Reply, P));
    EXPECT_EQ(Entries.Count(), 0);
  }
  // The broken label file is removed again, so the failure below can only come from the missing
  // geodata.
  ASSERT_TRUE(QFile::remove(Resource("ktvc.db")));
  ASSERT_TRUE(QFile::remove(Resource("geo.db")));
  TKFZParser P(false);
  EXPECT_FALSE(P.HasGeodata());
  EXPECT_FALSE(Parse(Reply, P));
  EXPECT_EQ(Entries.Count(), 0);
}

TEST_F(SearchReplyParser, EveryKeyLandsInItsField) {
  // The values are chosen to need converting: a numeric id, an empty second telephone number, a
  // price with a point. The array under "unknown" must not matter, although an array under a known
  // key discards the element.
  const json Item = {{"intid", 4711},
                     {"platform", "5"},
                     {"url", "https://a.invalid/ad/1"},
                     {"picurl", "https://a.invalid/1.jpg"},
                     {"postalcode", "10115"},
                     {"city", "Berlin"},
                     {"telephone1", "+49 30 1"},
                     {"telephone2", ""},
                     {"telephone3", "0171+49"},
                     {"price", "9.999"},
                     {"carlabel", "BMW 320d"},
                     {"fuel", "1"},
                     {"build", "L"},
                     {"offeror", "1"},
                     {"kilometer", "125000"},
                     {"constructionyear", "03/2019"},
                     {"power", "110"},
                     {"color", "9"},
                     {"gear", "M"},
                     {"usagestate", "3"},
                     {"isvat", "0"},
                     {"unknown", {1, 2}}};
  TKFZDataEntry* E = One(Item);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->IntID, u"4711");
  EXPECT_EQ(int(E->Marketplace), 5);
  EXPECT_EQ(E->URL(), u"https://a.invalid/ad/1");
  EXPECT_EQ(E->PicURL, u"https://a.invalid/1.jpg");
  EXPECT_EQ(E->Postalcode, u"10115");
  EXPECT_EQ(E->City, u"Berlin");
  // The first "+49" is cut out wherever it stands, and the blank behind it stays. The empty second
  // number does not enter the list.
  EXPECT_EQ(E->Telephone, QStringList({QStringLiteral(" 30 1"), QStringLiteral("0171")}));
  EXPECT_EQ(E->Costs, 0);  // grouping is not accepted
  EXPECT_EQ(E->CarLabel, u"BMW 320d");
  EXPECT_EQ(E->Fuel, u"Benzin");
  EXPECT_EQ(E->Build, u"Limousine");
  EXPECT_EQ(E->Offeror, ofPrivate);
  EXPECT_EQ(E->Kilometer, u"125.000 km");
  EXPECT_EQ(E->ConstructionYear, u"03/2019");
  EXPECT_EQ(E->Power, u"110 (150 PS)");
  EXPECT_EQ(E->Color, u"Schwarz");
  EXPECT_EQ(E->Gear, u"Schaltgetriebe");
  EXPECT_TRUE(E->IsCrashCar);
  EXPECT_FALSE(E->IsMwSt);
  EXPECT_EQ(E->SEID, 7);
  // Without a "date" key the date stays 0; the clock is not used in its place.
  EXPECT_EQ(E->Date, 0);
  EXPECT_EQ(E->OldCosts, 0);
  EXPECT_EQ(E->Lat, 0);
  EXPECT_EQ(E->Distance, 0);
  // Not read from the reply: the constructor's values.
  EXPECT_TRUE(E->Address.isEmpty());
  EXPECT_FALSE(E->HasChanged);
  EXPECT_EQ(E->Doors, 0);
}

TEST_F(SearchReplyParser, SingleKeyConversions) {
  // Check receives the parsed ad. English switches the default number format for that case alone;
  // German is the rule.
  struct TCase {
    const char* Name;
    json Item;
    std::function<void(const TKFZDataEntry&)> Check;
    bool English = false;
  };
  // These helpers build the check for one field. The expected value is captured by copy, since the
  // check runs long after the helper has returned.
  auto Mp = [](int A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(int(E.Marketplace), A); }; };
  auto Abs = [](bool A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(E.HasABS, A); }; };
  auto Crash = [](bool A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(E.IsCrashCar, A); }; };
  auto Price = [](double A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(E.Costs, A); }; };
  auto Power = [](const char16_t* A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(E.Power, A); }; };
  auto Km = [](const char16_t* A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(E.Kilometer, A); }; };
  auto Fuel = [](const char16_t* A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(E.Fuel, A); }; };
  auto Off = [](TOfferors A) { return [A](const TKFZDataEntry& E) { EXPECT_EQ(E.Offeror, A); }; };
  // Unknown platforms become 1, as "3" and "100" show. Only "0" or the number 0 clears a flag;
  // "false" leaves it set. Prices given as text follow the German format, so "12500.50" yields 0,
  // while JSON numbers need no locale. A power that is no whole number keeps its text but gives 0
  // PS. The 64-bit id is 2^53 + 1, which a double cannot hold, so reading it through one would
  // change its last digit.
  const std::vector<TCase> Cases = {
      {"platform 3", With(Base(), {{"platform", "3"}}), Mp(1)},
      {"platform 17", With(Base(), {{"platform", "17"}}), Mp(17)},
      {"platform 100", With(Base(), {{"platform", "100"}}), Mp(1)},
      {"platform 2", With(Base(), {{"platform", "2"}}), Mp(2)},
      {"platform as JSON number", With(Base(), {{"platform", 12}}), Mp(12)},
      {"platform missing", Without(Base(), "platform"), Mp(1)},
      {"hasabs missing", Base(), Abs(true)},
      {"hasabs 0", With(Base(), {{"hasabs", "0"}}), Abs(false)},
      {"hasabs JSON 0", With(Base(), {{"hasabs", 0}}), Abs(false)},
      {"hasabs false", With(Base(), {{"hasabs", "false"}}), Abs(true)},
      {"hasabs JSON false", With(Base(), {{"hasabs", false}}), Abs(true)},
      {"usagestate 3", With(Base(), {{"usagestate", "3"}}), Crash(true)},
      {"usagestate 03", With(Base(), {{"usagestate", "03"}}), Crash(false)},
      {"usagestate missing", Base(), Crash(false)},
      {"price German decimals", With(Base(), {{"price", "12500,50"}}), Price(12500.5)},
      {"price point decimals", With(Base(), {{"price", "12500.50"}}), Price(0)},
      {"price grouped", With(Base(), {{"price", "12.500"}}), Price(0)},
      {"price JSON integer", With(Base(), {{"price", 12500}}), Price(12500)},
      {"price JSON decimals", With(Base(), {{"price", 12500.5}}), Price(12500.5)},
      {"price missing", Without(Base(), "price"), Price(0)},
      {"power 100", With(Base(), {{"power", "100"}}), Power(u"100 (136 PS)")},
      {"power empty", With(Base(), {{"power", ""}}), Power(u" (0 PS)")},
      {"power decimals", With(Base(), {{"power", "85.5"}}), Power(u"85.5 (0 PS)")},
      {"power JSON number", With(Base(), {{"power", 100}}), Power(u"100 (136 PS)")},
      {"kilometer", With(Base(), {{"kilometer", "125000"}}), Km(u"125.000 km")},
      {"kilometer no number", With(Base(), {{"kilometer", "12.5"}}), Km(u"12.5 km")},
      {"kilometer missing", Base(), Km(u" km")},
      {"kilometer en-US", With(Base(), {{"kilometer", "125000"}}), Km(u"125,000 km"), true},
      {"fuel with label", With(Base(), {{"fuel", "1"}}), Fuel(u"Benzin")},
      {"fuel without label", With(Base(), {{"fuel", "99"}}), Fuel(u"99")},
      {"offeror 1", With(Base(), {{"offeror", "1"}}), Off(ofPrivate)},
      {"offeror 2", With(Base(), {{"offeror", "2"}}), Off(ofDealer)},
      {"offeror missing", Base(), Off(ofDealer)},
      {"intid 64-bit", With(Base(), {{"intid", 9007199254740993LL}}),
       [](const TKFZDataEntry& E) { EXPECT_EQ(E.IntID, u"9007199254740993"); }},
      {"telephone prefix", With(Base(), {{"telephone1", "+49 12345"}, {"telephone2", ""}}),
       [](const TKFZDataEntry& E) { EXPECT_EQ(E.Telephone, QStringList{QStringLiteral(" 12345")}); }},
      {"lat with comma", With(Base(), {{"lat", "52,52"}, {"lon", "13.40"}}),
       [](const TKFZDataEntry& E) {
         // Coordinates given as text need a decimal point even under German settings, unlike
         // prices. The longitude is still taken over, but no distance is worked out from half a
         // position.
         EXPECT_EQ(E.Lat, 0);
         EXPECT_EQ(E.Lon, 13.40);
         EXPECT_EQ(E.Distance, 0);
       }},
      {"coordinates as JSON numbers", With(Base(), {{"lat", 52.52}, {"lon", 13.40}}),
       [](const TKFZDataEntry& E) {
         EXPECT_EQ(E.Lat, 52.52);
         EXPECT_EQ(E.Lon, 13.40);
         EXPECT_EQ(E.Distance, 505);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Set for every case, because the setting is global and would otherwise leak from the English
    // case into the next one.
    SetDefaultFormatSettings(C.English ? EnglishFormatSettings : GermanFormatSettings);
    const TKFZDataEntry* E = One(C.Item);
    ASSERT_NE(E, nullptr);
    C.Check(*E);
  }
}

TEST_F(SearchReplyParser, EachEquipmentKeyClearsItsOwnFlag) {
  // The flags are pointers to members, so one loop can clear and check them all. IsMwSt belongs to
  // the base class, and its pointer converts to the derived type.
  const struct {
    const char* Key;
    bool TKFZDataEntry::*Flag;
  } Keys[] = {{"hasabs", &TKFZDataEntry::HasABS},
              {"hasesp", &TKFZDataEntry::HasESP},
              {"hasnavigation", &TKFZDataEntry::HasNavigation},
              {"haselectricwindowlift", &TKFZDataEntry::HasElectricWindowLift},
              {"hasaircondition", &TKFZDataEntry::HasAirCondition},
              {"hasaluminiumwheels", &TKFZDataEntry::HasAluminiumWheels},
              {"hassunroof", &TKFZDataEntry::HasSunroof},
              {"hasxenon", &TKFZDataEntry::HasXenon},
              {"hasleather", &TKFZDataEntry::HasLeather},
              {"hasallwheel", &TKFZDataEntry::HasAllWheel},
              {"hasepc", &TKFZDataEntry::HasEPC},
              {"hassportpackage", &TKFZDataEntry::HasSportPackage},
              {"isvat", &TDataEntry::IsMwSt}};
  for (const auto& K : Keys) {
    SCOPED_TRACE(K.Key);
    const TKFZDataEntry* E = One(With(Base(), {{K.Key, "0"}}));
    ASSERT_NE(E, nullptr);
    // Comparing addresses identifies the entry under test: its flag must be false and all others
    // true. This also shows that a flag whose key is missing starts as set.
    for (const auto& Other : Keys) EXPECT_EQ(E->*Other.Flag, &Other != &K) << Other.Key;
  }
}

TEST_F(SearchReplyParser, ElementFailures) {
  // Three grades of failure. A null element is skipped. A string or array in place of an object
  // ends the call with false, keeping what came before it, so "b" is never reached. A bad value
  // inside an object, such as a null price, discards that element alone and the call still returns
  // true.
  struct {
    const char* Reply;
    bool Result;
    QStringList Ids;
  } Cases[] = {
      {R"([{"intid":"a"},null,{"intid":"b"}])", true, {"a", "b"}},
      {R"([{"intid":"a"},"x",{"intid":"b"}])", false, {"a"}},
      {R"([{"intid":"a"},[],{"intid":"b"}])", false, {"a"}},
      {R"([{"intid":"a"},{"intid":{}},{"intid":"b"}])", true, {"a", "b"}},
      {R"([{"intid":"a"},{"city":[1]},{"intid":"b"}])", true, {"a", "b"}},
      {R"([{"intid":"a","telephone2":null},{"intid":"b"}])", true, {"b"}},
      {R"([{"intid":"a","telephone1":"1"},{"intid":"b"}])", true, {"a", "b"}},
      {R"([{"intid":"a","price":null},{"intid":"b","lat":null}])", true, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reply);
    TKFZParser P(false);
    EXPECT_EQ(Parse(QString::fromUtf8(C.Reply), P), C.Result);
    QStringList Ids;
    for (int I = 0; I < Entries.Count(); ++I) Ids << Entries[I]->IntID;
    EXPECT_EQ(Ids, C.Ids);
  }
}

TEST_F(SearchReplyParser, SearchIdInEveryRecord) {
  TKFZParser P(false);
  // -1 shows that the id is passed through as given, without a check for negative values.
  ASSERT_TRUE(Parse(QStringLiteral(R"([{"intid":"a"},{"intid":"b"}])"), P, false, -1));
  ASSERT_EQ(Entries.Count(), 2);
  EXPECT_EQ(Entries[0]->SEID, -1);
  EXPECT_EQ(Entries[1]->SEID, -1);
}

TEST_F(SearchReplyParser, Dates) {
  struct {
    const char* Name;
    // A discarded value marks the case without a date, because a JSON null is a case of its own
    // with a different outcome.
    json Date;                          // discarded: the key is left out
    std::optional<TDateTime> Expected;  // nullopt: the element is discarded
  } Cases[] = {
      {"UTC", "2024-03-15T10:00:00Z", Local(2024, 3, 15, 10, 59, 54)},
      {"offset", "2024-03-15T10:00:00+02:00", Local(2024, 3, 15, 8, 59, 54)},
      {"negative offset", "2024-03-15T10:00-01:30", Local(2024, 3, 15, 12, 29, 54)},
      {"no zone is universal", "2024-07-01T10:00", Local(2024, 7, 1, 11, 59, 54)},
      {"milliseconds", "2024-03-15T10:00:07.5Z", Local(2024, 3, 15, 11, 0, 1) + 500.0 / 86400000.0},
      {"date only", "2024-03-15", Local(2024, 3, 14, 23, 59, 54)},
      {"serial number", 45366.5, Local(2024, 3, 15, 11, 59, 54)},
      {"empty", "", 0.0},
      {"missing", json(json::value_t::discarded), 0.0},
      {"no date", "gestern", 0.0},
      {"serial 0", 0, 0.0},
      {"month 13", "2024-13-01T00:00", std::nullopt},
      {"hour 25", "2024-03-15T25:00", std::nullopt},
      {"day 30 in February", "2024-02-30", std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  // Expected times are Berlin time less six seconds: 10:00Z in March is 11:00 there, giving
  // 10:59:54, and in July it is 12:00, giving 11:59:54. A bare date and a serial number are not
  // shifted by the zone; 45366.5 is noon on 15 March 2024. Text that is no date leaves 0, but a
  // date with an impossible part, such as month 13, discards the element.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    json Item = Base();
    // The marker itself must not be stored in the item; leaving the key out is what the case is
    // about.
    if (!C.Date.is_discarded()) Item["date"] = C.Date;
    const TKFZDataEntry* E = One(Item);
    if (!C.Expected) {
      EXPECT_EQ(E, nullptr);
      continue;
    }
    ASSERT_NE(E, nullptr);
    // Zero is compared exactly. Other dates are doubles counting days, where rounding could upset
    // an exact comparison, so they are compared by whole milliseconds.
    if (*C.Expected == 0)
      EXPECT_EQ(E->Date, 0);  // no date stays no date, never 6 s before 30.12.1899
    else
      EXPECT_EQ(MilliSecondsBetween(E->Date, *C.Expected), 0) << DateTimeToSQLStr(E->Date).toStdString();
  }
}

TEST_F(SearchReplyParser, OldPriceFromThePriceHistory) {
  {
    // The block closes this history before the parsers below open theirs.
    TDBPriceHistory History(1);
    const QString Insert = QStringLiteral("INSERT INTO stats (pid, vid, price) VALUES (?, ?, ?)");
    ASSERT_EQ(History.DB().Exec(Insert, {2, 111, 9999.5}), 1);
    ASSERT_EQ(History.DB().Exec(Insert, {2, 222, 10000.0}), 1);
    // A row for pid 3 exists, so the 0 expected for platform "3" cannot be put down to a missing
    // row.
    ASSERT_EQ(History.DB().Exec(Insert, {3, 111, 5000.0}), 1);
  }
  // The id at the end of the URL is what ties the ad to the vid column; the platform corresponds
  // to pid.
  auto Ad = [](const char* APlatform, int AVid) {
    return json{{"intid", "a"},
                {"platform", APlatform},
                {"price", 10000},
                {"url", "https://www.autoscout24.invalid/angebote/x?id=" + std::to_string(AVid)}};
  };
  // The old price needs both switches, the parser's own and the one passed with the call, and a
  // stored price that differs. The row for 222 equals the current 10000 and therefore reports no
  // old price.
  struct {
    const char* Name;
    bool UseHistory;
    bool Enabled;
    json Item;
    double OldCosts;
  } Cases[] = {
      {"stored price differs", true, true, Ad("2", 111), 9999.5},
      {"stored price equal", true, true, Ad("2", 222), 0},
      {"no stored row", true, true, Ad("2", 333), 0},
      {"marketplace 3 is not looked up", true, true, Ad("3", 111), 0},
      {"switched off", true, false, Ad("2", 111), 0},
      {"parser without history", false, true, Ad("2", 111), 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKFZParser P(C.UseHistory);
    // Without its switch the parser has no history object at all, so callers must expect a null
    // pointer here.
    EXPECT_EQ(P.PriceHistory() != nullptr, C.UseHistory);
    ASSERT_TRUE(Parse(QString::fromStdString(json::array({C.Item}).dump()), P, C.Enabled));
    ASSERT_EQ(Entries.Count(), 1);
    EXPECT_EQ(Entries[0]->OldCosts, C.OldCosts);
    // The lookup fills OldCosts only; the price from the reply stays.
    EXPECT_EQ(Entries[0]->Costs, 10000);
  }
}

TEST_F(SearchReplyParser, TextRoutines) {
  // The unit " km" is not added by FormatKM, so the empty text stays empty. "12,5" is a number
  // under German settings and is rounded to 12, but under English ones it is not and comes back
  // unchanged. ConvertKWToPS accepts whole numbers only and answers "0" otherwise.
  // RemovePhonePrefix cuts the first "+49" and leaves a second one.
  struct {
    const char16_t* In;
    const char16_t* Km;
    const char16_t* KmEnglish;
    const char16_t* PS;
    const char16_t* Phone;
  } Cases[] = {
      {u"", u"", u"", u"0", u""},
      {u"1000", u"1.000", u"1,000", u"1360", u"1000"},
      {u"100", u"100", u"100", u"136", u"100"},
      {u"12,5", u"12", u"12,5", u"0", u"12,5"},  // halves round to even
      {u"+49 1 +49", u"+49 1 +49", u"+49 1 +49", u"0", u" 1 +49"},
  };
  for (const auto& C : Cases) {
    const QString In = QString::fromUtf16(C.In);
    SCOPED_TRACE(In.toStdString());
    SetDefaultFormatSettings(GermanFormatSettings);
    EXPECT_EQ(TBASEParser::FormatKM(In), QString::fromUtf16(C.Km));
    EXPECT_EQ(TBASEParser::ConvertKWToPS(In), QString::fromUtf16(C.PS));
    EXPECT_EQ(TBASEParser::RemovePhonePrefix(In), QString::fromUtf16(C.Phone));
    // Only FormatKM is repeated under English settings, as the table has a second expected column
    // for it alone.
    SetDefaultFormatSettings(EnglishFormatSettings);
    EXPECT_EQ(TBASEParser::FormatKM(In), QString::fromUtf16(C.KmEnglish));
  }
}
