/*
 * Tests how saved vehicle searches are stored, through a real TDBHandling opened on a database
 * file. The SearchStorage fixture opens the handle and counts its status events, and its helpers
 * turn a search known only by its base class into a call on the typed overload, so one test body
 * can run over the eight classes of ClassRows. The round-trip test fills a record, writes it,
 * reads it back and compares it with a separately built expectation. Other tests write raw SQL and
 * read through the handle, or the reverse, to pin down how column values decode. Event counts are
 * cumulative within a test, so inserting a call that fires shifts the later expected numbers.
 */
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.SearchRows.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QFile>

#include <functional>
#include <set>

namespace {

// Every search class in TSearchEntryType order, with what the tests need to
// know of it.
struct TClassRow {
  TSearchEntryType Type;
  int ColumnCount;      // columns of its table, "id" and "IsInit" included
  bool HasMileage;      // the table has kilometerfrom/kilometerto
  bool AxesStored;      // the record's Axes has a column (where it has one)
};

// The trailer's table ends with "axes" now, so its Axes comes back as stored.
const TClassRow ClassRows[] = {
    {sePKW, 53, true, true},         {seTumbril, 30, false, true}, {seTruckSmall, 40, true, true},
    {seTruckBig, 40, true, true},    {seTrailer, 27, false, true},  {seTractor, 39, true, true},
    {seCamper, 36, true, true},      {seBike, 38, true, true},
};

// Names of the base fields, for readable differences.
QStringList Differences(const TSearchEntry& A, const TSearchEntry& B) {
  QStringList D;
  // Collects the names of unequal fields instead of failing at the first one, so comparing the
  // result with an empty QStringList prints every field that differs.
  auto Check = [&](bool ASame, const char* AName) {
    if (!ASame) D << QString::fromLatin1(AName);
  };
  Check(A.ID == B.ID, "ID");
  Check(A.StoredName() == B.StoredName(), "Name");
  Check(A.CarLabel == B.CarLabel, "CarLabel");
  Check(A.Model == B.Model, "Model");
  Check(A.CostsFrom == B.CostsFrom, "CostsFrom");
  Check(A.CostsTo == B.CostsTo, "CostsTo");
  Check(A.ConstructionYearFrom == B.ConstructionYearFrom, "ConstructionYearFrom");
  Check(A.ConstructionYearTo == B.ConstructionYearTo, "ConstructionYearTo");
  Check(A.KilometerFrom == B.KilometerFrom, "KilometerFrom");
  Check(A.KilometerTo == B.KilometerTo, "KilometerTo");
  Check(A.PostalRadius == B.PostalRadius, "PostalRadius");
  Check(A.PostalCode == B.PostalCode, "PostalCode");
  Check(A.Lat == B.Lat, "Lat");
  Check(A.Lon == B.Lon, "Lon");
  Check(A.IsActive == B.IsActive, "IsActive");
  Check(A.TextSearch == B.TextSearch, "TextSearch");
  Check(A.HighlightVehicles == B.HighlightVehicles, "HighlightVehicles");
  Check(A.HighlightColor == B.HighlightColor, "HighlightColor");
  Check(A.DoEmailNotify == B.DoEmailNotify, "DoEmailNotify");
  Check(A.DoAppNotify == B.DoAppNotify, "DoAppNotify");
  Check(A.DoDirectCall == B.DoDirectCall, "DoDirectCall");
  // The class's own fields are reached through the member pointers in its descriptions. The list
  // comes from A and is applied to B too, so both records must be of the same class.
  for (const TSearchFieldDesc& F : A.FieldDescs())
    Check(std::visit([&](auto M) { return A.*M == B.*M; }, F.Member), F.Name);
  return D;
}

// Sets every field to a value other than its initial one (distinct texts).
void FillAll(TSearchEntry& E) {
  // One counter feeds all texts, giving "v1 ä", "v2 ä" and so on. Two columns swapped on writing
  // or reading therefore show up as differences, which equal texts would hide. The umlaut checks
  // that non-ASCII text survives.
  int N = 0;
  auto Text = [&N] { return QStringLiteral("v%1 ä").arg(++N); };
  E.SetName(QStringLiteral("Suche 1"));
  for (QString* S : {&E.CarLabel, &E.Model, &E.CostsFrom, &E.CostsTo, &E.ConstructionYearFrom, &E.ConstructionYearTo,
                     &E.KilometerFrom, &E.KilometerTo, &E.PostalRadius, &E.PostalCode})
    *S = Text();
  // The single quote inside a'b and the double quotes of the JSON must come back unchanged.
  E.TextSearch = QStringLiteral(R"({"count":1,"type":0,"cases":[{"text":"a'b"}]})");
  E.Lat = 52.5;
  E.Lon = 13.4;
  E.IsActive = E.HighlightVehicles = E.DoEmailNotify = E.DoAppNotify = E.DoDirectCall = true;
  // This value lies above the signed 32-bit range: 4289187057 - 4294967296 = -5780239, which is
  // the number the round-trip test looks for in the column.
  E.HighlightColor = 0xFFA7CCF1u;
  for (const TSearchFieldDesc& F : E.FieldDescs())
    std::visit(
        [&](auto M) {
          using TV = std::remove_reference_t<decltype(E.*M)>;
          // Picks the value by the field's type at compile time. A field of a type without a
          // branch here silently keeps its initial value, so a new field type needs its own line
          // or the round trip proves little for it.
          if constexpr (std::is_same_v<TV, QString>) E.*M = Text();
          if constexpr (std::is_same_v<TV, bool>) E.*M = true;
          if constexpr (std::is_same_v<TV, TOfferors>) E.*M = ofDealer;
          if constexpr (std::is_same_v<TV, TCrashCars>) E.*M = ccOnlyShow;
        },
        F.Member);
}

// The mapped fields of A copied onto a fresh record of its class: what a
// round trip through the table must give.
std::unique_ptr<TSearchEntry> ExpectedAfterRead(const TSearchEntry& A, const TClassRow& ARow) {
  // Builds the expectation from the record itself instead of from the database: copy everything,
  // then reset what the table cannot hold. The ID is not settled here; the caller sets it to the
  // one given out by the add.
  std::unique_ptr<TSearchEntry> E(NewSearchEntry(A.SearchEntryType()));
  const std::unique_ptr<TSearchEntry> Fresh(NewSearchEntry(A.SearchEntryType()));
  E->Assign(const_cast<TSearchEntry*>(&A));
  // Mileage is copied directly, so the expectation does not depend on what Assign does with these
  // two fields.
  E->KilometerFrom = A.KilometerFrom;
  E->KilometerTo = A.KilometerTo;
  // The coordinates have no column, so a freshly read record has them at 0 although FillAll set
  // 52.5 and 13.4.
  E->Lat = E->Lon = 0;
  // DaysOld is expected empty after a read. The lookup gives null for a class without such a
  // field, hence the test before use.
  if (const TSearchFieldDesc* D = FindSearchField(*E, QStringLiteral("DaysOld")))
    E.get()->*std::get<QString TSearchEntry::*>(D->Member) = QString();
  if (!ARow.AxesStored)
    if (const TSearchFieldDesc* D = FindSearchField(*E, QStringLiteral("Axes")))
      E.get()->*std::get<QString TSearchEntry::*>(D->Member) = QString();
  // Without kilometerfrom/kilometerto columns, as for seTumbril and seTrailer, whatever mileage
  // was set is lost on the way through the table.
  if (!ARow.HasMileage) E->KilometerFrom = E->KilometerTo = QString();
  return E;
}

// Each test gets its own open handle in H and an event counter starting at 0. The callback
// captures the fixture, so H must not outlive it; TearDown destroys H first.
class SearchStorage : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    // The base set-up has to come first, because the handle opens its database file as it is
    // constructed. A failed assertion below ends SetUp and the test body is not run.
    H = std::make_unique<TDBHandling>(true);
    ASSERT_TRUE(H->Connected());
    H->OnSearchEntryStatusChanged = [this](TDBHandling* S) {
      EXPECT_EQ(S, H.get());
      ++Events;
    };
  }
  void TearDown() override {
    // Releases the database before the base class tears down, in the reverse order of SetUp. Tests
    // that have already reset H are fine, as resetting an empty pointer does nothing.
    H.reset();
    TTempHomeTest::TearDown();
  }
  // Generic add / list through the class's own overloads.
  bool Add(TSearchEntry& E, int& Id);
  bool List(TSearchEntryType AType, std::vector<std::unique_ptr<TSearchEntry>>& AOut, bool AOnlyActive = false);
  bool Update(TSearchEntry& E);
  bool Remove(TSearchEntry& E);

  // A negative result means the statement failed. The fatal assertion only leaves this helper, so
  // the calling test carries on after a failure.
  void Exec(const QString& ASQL, const TSQLParams& AParams = {}) {
    ASSERT_GE(H->DB->Exec(ASQL, AParams), 0) << H->DB->LastError().toStdString();
  }
  // Gives the first column of the result as text, bypassing the decoding of search records. A
  // marker text stands for an empty result, so a missing row cannot be mistaken for an empty
  // value. It uses EXPECT because gtest's ASSERT macros need a function returning void.
  QString Raw(const QString& ASQL, const TSQLParams& AParams = {}) {
    TResultSet R;
    EXPECT_TRUE(H->DB->GetResult(ASQL, R, AParams));
    return R.RowCount() ? R.FieldAsString(0) : QStringLiteral("<no row>");
  }

  std::unique_ptr<TDBHandling> H;
  int Events = 0;
};

// Reads into a list of the concrete class and moves the entries to base-class pointers. Extract
// takes each entry out of the typed list, so the unique_ptr becomes its one owner; the loop always
// takes index 0 because the rest move up. AOut is appended to, not cleared.
template <typename T>
bool ListAs(TDBHandling& H, std::vector<std::unique_ptr<TSearchEntry>>& AOut, bool AOnlyActive) {
  _TObjectlist<T> L;
  const bool Ok = H.GetSearchEntries(L, AOnlyActive);
  while (L.Count() > 0) AOut.emplace_back(L.Extract(0));
  return Ok;
}

// The typed operation of the search's class, reached by its vehicle type.
template <typename F>
bool ForSearchClass(TSearchEntry& E, F&& ACall) {
  // A type that is no vehicle type has no class to visit, so the answer is false without calling
  // ACall.
  if (!IsVehicleType(E.SearchEntryType())) return false;
  // The traits object is only used for its type: TSearch names the concrete class, and the entry
  // is cast to it before the call.
  return VisitVehicleType(E.SearchEntryType(), [&](auto ATraits) -> bool {
    return ACall(*As<typename decltype(ATraits)::TSearch>(&E));
  });
}

bool SearchStorage::Add(TSearchEntry& E, int& Id) {
  // The handle's overloads are chosen by static type, so a plain TSearchEntry reference would not
  // do. The generic lambda is instantiated once per class and picks the matching one; Update and
  // Remove work the same way.
  return ForSearchClass(E, [&](const auto& X) { return H->AddSearchEntry(X, Id); });
}

bool SearchStorage::Update(TSearchEntry& E) {
  return ForSearchClass(E, [&](const auto& X) { return H->UpdateSearchEntry(X); });
}

bool SearchStorage::Remove(TSearchEntry& E) {
  return ForSearchClass(E, [&](const auto& X) { return H->RemoveSearchEntry(X); });
}

bool SearchStorage::List(TSearchEntryType AType, std::vector<std::unique_ptr<TSearchEntry>>& AOut, bool AOnlyActive) {
  if (!IsVehicleType(AType)) return false;
  return VisitVehicleType(AType, [&](auto ATraits) {
    return ListAs<typename decltype(ATraits)::TSearch>(*H, AOut, AOnlyActive);
  });
}

// ---------------------------------------------------------------------------

TEST_F(SearchStorage, ColumnTablesCoverEveryColumnOnce) {
  for (const TClassRow& Row : ClassRows) {
    const auto& Cols = SearchRows::Columns(Row.Type);
    const DBSchema::TTableDef* T = DBSchema::FindTable(DBSchema::SearchTableName(Row.Type));
    ASSERT_NE(T, nullptr);
    // The count is checked before the loop because the loop uses one index for both lists.
    ASSERT_EQ(int(Cols.size()), Row.ColumnCount) << T->Name.toStdString();
    // Holds the addresses of the fields met so far, all within the one record E. Two columns
    // mapped to the same field give the same address, and the second insert reports false.
    std::set<const void*> Members;
    std::unique_ptr<TSearchEntry> E(NewSearchEntry(Row.Type));
    for (size_t I = 0; I < Cols.size(); ++I) {
      const SearchRows::TSearchColumn& C = Cols[I];
      EXPECT_EQ(C.Name, T->Columns[I].Name) << "table order";
      if (C.Name == QLatin1String("id")) {
        EXPECT_EQ(C.Kind, SearchRows::TColumnKind::RowID);
      } else if (C.Name == QLatin1String("IsInit")) {
        EXPECT_EQ(C.Kind, SearchRows::TColumnKind::Unmapped);
      } else if (C.Name == QLatin1String("name")) {
        EXPECT_EQ(C.Kind, SearchRows::TColumnKind::Name);
      } else {
        // Alternative 0 of the variant is std::monostate, meaning no field. Apart from id, IsInit
        // and name, which were handled above, a column may not be in that state.
        ASSERT_NE(C.Member.index(), 0u) << T->Name.toStdString() << "." << C.Name.toStdString() << " has no field";
        // Each column has a field of its own.
        std::visit(
            [&](auto M) {
              // The visitor is compiled for every alternative, and std::monostate cannot be used
              // as a member pointer, so that case must be cut out at compile time.
              if constexpr (!std::is_same_v<decltype(M), std::monostate>) {
                EXPECT_TRUE(Members.insert(&(E.get()->*M)).second) << C.Name.toStdString();
              }
            },
            C.Member);
        // Where a column is tied to a field description, the two must agree: the description's
        // column name exactly, its property name apart from upper and lower case.
        if (C.Field) {
          EXPECT_EQ(QString::fromLatin1(C.Field->Column), C.Name);
          EXPECT_EQ(QString::fromLatin1(C.Field->Name).toLower(), C.Name.toLower());
        }
      }
    }
  }
  // The names that differ between column and property.
  const auto& Car = SearchRows::Columns(sePKW);
  auto Find = [&](const char* AName) {
    for (const auto& C : Car)
      if (C.Name == QLatin1String(AName)) return C.Member;
    // An unknown name gives an empty variant, on which std::get throws, so a misspelt or removed
    // column fails the test instead of passing unnoticed.
    return SearchRows::TColumnMember();
  };
  EXPECT_EQ(std::get<bool TSearchEntry::*>(Find("DoEMailNotify")), &TSearchEntry::DoEmailNotify);
  EXPECT_EQ(std::get<bool TSearchEntry::*>(Find("DoHighlightVehicles")), &TSearchEntry::HighlightVehicles);
  EXPECT_EQ(std::get<quint32 TSearchEntry::*>(Find("HighlightColor")), &TSearchEntry::HighlightColor);
  // A type without a search table answers with an empty column list.
  EXPECT_TRUE(SearchRows::Columns(seFlinkmarkt).empty());
}

TEST_F(SearchStorage, RoundTripPerClass) {
  for (const TClassRow& Row : ClassRows) {
    SCOPED_TRACE(SearchEntryTypeToStr(Row.Type).toStdString());
    std::unique_ptr<TSearchEntry> E(NewSearchEntry(Row.Type));
    FillAll(*E);
    // An arbitrary ID that the add must neither store nor overwrite: the new row's number comes
    // back through Id only.
    E->ID = 777;
    int Id = 0;
    ASSERT_TRUE(Add(*E, Id));
    EXPECT_GT(Id, 0);
    EXPECT_EQ(E->ID, 777);  // add leaves the record alone
    std::vector<std::unique_ptr<TSearchEntry>> L;
    ASSERT_TRUE(List(Row.Type, L));
    // Every class has a table of its own, so exactly one row is expected although earlier passes
    // stored other classes.
    ASSERT_EQ(L.size(), 1u);
    std::unique_ptr<TSearchEntry> Want = ExpectedAfterRead(*E, Row);
    Want->ID = Id;
    EXPECT_EQ(Differences(*Want, *L[0]), QStringList());
    // The opaque colour is stored as a negative number.
    EXPECT_EQ(Raw(QStringLiteral("SELECT HighlightColor FROM \"%1\"").arg(DBSchema::SearchTableName(Row.Type))),
              QStringLiteral("-5780239"));
    // IsInit belongs to the row and not to the record, so a new row starts as not initialised even
    // though FillAll set every flag.
    EXPECT_EQ(Raw(QStringLiteral("SELECT IsInit FROM \"%1\"").arg(DBSchema::SearchTableName(Row.Type))),
              QStringLiteral("Falsch"));

    // Update writes every mapped column; initial values come back as such.
    std::unique_ptr<TSearchEntry> Plain(NewSearchEntry(Row.Type));
    // Aims a record with initial values at the row just filled. Any column the update left out
    // would still show its old FillAll value, such as a "v3 ä", in the comparison below.
    Plain->ID = Id;
    Plain->SetName(QStringLiteral("leer"));
    ASSERT_TRUE(Update(*Plain));
    L.clear();
    ASSERT_TRUE(List(Row.Type, L));
    ASSERT_EQ(L.size(), 1u);
    Want = ExpectedAfterRead(*Plain, Row);
    Want->HighlightColor = 0;  // stored 0 reads 0, only NULL gives the default
    // An empty country is read as "Deutschland". The loop looks the field up by name because the
    // description list differs per class.
    for (const TSearchFieldDesc& D : Want->FieldDescs())
      if (QLatin1String(D.Name) == QLatin1String("Country"))
        Want.get()->*std::get<QString TSearchEntry::*>(D.Member) = QStringLiteral("Deutschland");
    // An empty trailer axle count reads as "beliebig", as NULL of older rows does.
    if (Row.Type == seTumbril) static_cast<TTumbrilSearchEntry&>(*Want).Axes = QStringLiteral("beliebig");
    EXPECT_EQ(Differences(*Want, *L[0]), QStringList());

    EXPECT_TRUE(Remove(*Plain));
    // The second removal finds no row and must say so, which also proves that the first one
    // deleted it.
    EXPECT_FALSE(Remove(*Plain));
    L.clear();
    ASSERT_TRUE(List(Row.Type, L));
    EXPECT_TRUE(L.empty());
  }
}

// A search without a name gets one made from make, model, radius and postal code when it is added.
// The text is built for the row; adding the same record twice gives two rows with different ids
// and leaves its ID at 0.
TEST_F(SearchStorage, UnnamedSearchIsStoredWithItsDescription) {
  TKFZSearchEntry E;
  E.CarLabel = QStringLiteral("Audi");
  E.Model = QStringLiteral("A4");
  E.PostalCode = QStringLiteral("12345");
  E.PostalRadius = QStringLiteral("25 km");
  int First = 0, Second = 0;
  ASSERT_TRUE(H->AddSearchEntry(E, First));
  ASSERT_TRUE(H->AddSearchEntry(E, Second));
  EXPECT_EQ(E.ID, 0);
  EXPECT_NE(First, Second);
  EXPECT_EQ(Raw(QStringLiteral("SELECT name FROM ktvsearches WHERE id = ?"), {First}),
            QStringLiteral("Audi A4 Umkreis 25 km um 12345"));
  TKFZSearchEntry Read;
  ASSERT_TRUE(H->GetSearchEntry(First, Read));
  EXPECT_EQ(Read.StoredName(), QStringLiteral("Audi A4 Umkreis 25 km um 12345"));
  EXPECT_EQ(Read.ID, First);

  // A name full of SQL must be stored as plain data. The table still answers afterwards and holds
  // three rows: the two unnamed ones and this one.
  const QString Evil = QStringLiteral("'); DROP TABLE ktvsearches; --");
  E.SetName(Evil);
  ASSERT_TRUE(H->AddSearchEntry(E));
  EXPECT_EQ(Raw(QStringLiteral("SELECT name FROM ktvsearches ORDER BY id DESC LIMIT 1")), Evil);
  EXPECT_EQ(Raw(QStringLiteral("SELECT count(*) FROM ktvsearches")), QStringLiteral("3"));
  // An empty text stays an empty text, not NULL.
  EXPECT_EQ(Raw(QStringLiteral("SELECT typeof(build) FROM ktvsearches WHERE id = ?"), {First}), QStringLiteral("text"));
}

TEST_F(SearchStorage, RawColumnValuesDecode) {
  // One column, the raw value put into it, and a predicate on the record read back. A nullptr
  // value stands for NULL.
  struct TCase {
    const char* Column;
    TSQLParam Value;
    std::function<bool(const TKFZSearchEntry&)> Check;
    const char* What;
  };
  // Odd values fall back to a default instead of failing the read. For colours it is 10996977:
  // 4294967295 would fit an unsigned 32-bit number but exceeds the signed maximum 2147483647, so
  // it is refused, while -5780239 is taken as 0xFFA7CCF1. For flags, 1 and "Wahr" mean true but
  // "true" does not. Enum numbers out of range, such as offeror 7 or -1, give the default choice.
  const TCase Cases[] = {
      {"Country", QStringLiteral(""), [](auto& E) { return E.Country == QLatin1String("Deutschland"); }, "empty country"},
      {"Country", nullptr, [](auto& E) { return E.Country == QLatin1String("Deutschland"); }, "NULL country"},
      {"Country", QStringLiteral("Österreich"), [](auto& E) { return E.Country == QStringLiteral("Österreich"); }, "country"},
      {"HighlightColor", nullptr, [](auto& E) { return E.HighlightColor == 10996977u; }, "NULL colour"},
      {"HighlightColor", QStringLiteral(""), [](auto& E) { return E.HighlightColor == 10996977u; }, "empty colour"},
      {"HighlightColor", QStringLiteral("rot"), [](auto& E) { return E.HighlightColor == 10996977u; }, "text colour"},
      {"HighlightColor", qint64(4294967295LL), [](auto& E) { return E.HighlightColor == 10996977u; }, "beyond 32 bits"},
      {"HighlightColor", -5780239, [](auto& E) { return E.HighlightColor == 0xFFA7CCF1u; }, "opaque colour"},
      {"HighlightColor", 255, [](auto& E) { return E.HighlightColor == 255u; }, "small colour"},
      {"HasABS", QStringLiteral("true"), [](auto& E) { return !E.HasABS; }, "word true"},
      {"HasABS", QStringLiteral("True"), [](auto& E) { return !E.HasABS; }, "word True"},
      {"HasABS", 1, [](auto& E) { return E.HasABS; }, "1"},
      {"HasABS", QStringLiteral("Wahr"), [](auto& E) { return E.HasABS; }, "Wahr"},
      {"HasABS", nullptr, [](auto& E) { return !E.HasABS; }, "NULL flag"},
      {"offeror", 7, [](auto& E) { return E.Offeror == ofAll; }, "offeror 7"},
      {"offeror", nullptr, [](auto& E) { return E.Offeror == ofAll; }, "offeror NULL"},
      {"offeror", -1, [](auto& E) { return E.Offeror == ofAll; }, "offeror -1"},
      {"offeror", 1, [](auto& E) { return E.Offeror == ofPrivate; }, "offeror 1"},
      {"CrashCars", 2, [](auto& E) { return E.CrashCars == ccOnlyShow; }, "crash 2"},
      {"CrashCars", 3, [](auto& E) { return E.CrashCars == ccShow; }, "crash 3"},
      {"fuel", nullptr, [](auto& E) { return E.Fuel.isEmpty(); }, "NULL text"},
  };
  for (const TCase& C : Cases) {
    // Emptied on each pass so that L[0] is certain to be the row of this case.
    Exec(QStringLiteral("DELETE FROM ktvsearches"));
    // A column name cannot be a bound parameter, so it is put into the text; the value is bound,
    // which keeps the difference between number, text and NULL that the cases rely on.
    Exec(QStringLiteral("INSERT INTO ktvsearches (carlabel, \"%1\") VALUES ('X', ?)").arg(QLatin1String(C.Column)),
         {C.Value});
    _TObjectlist<TKFZSearchEntry> L;
    ASSERT_TRUE(H->GetSearchEntries(L, false));
    ASSERT_EQ(L.Count(), 1) << C.What;
    EXPECT_TRUE(C.Check(*L[0])) << C.What;
  }
  // The other tables decode alike (Country of a motorbike search).
  Exec(QStringLiteral("INSERT INTO ktvsearches_bike (carlabel) VALUES ('X')"));
  _TObjectlist<TBikeSearchEntry> B;
  ASSERT_TRUE(H->GetSearchEntries(B, false));
  ASSERT_EQ(B.Count(), 1);
  EXPECT_EQ(B[0]->Country, QStringLiteral("Deutschland"));
  EXPECT_EQ(B[0]->HighlightColor, 10996977u);
}

TEST_F(SearchStorage, ListFiltersSortsAndAppends) {
  _TObjectlist<TKFZSearchEntry> L;
  // An entry already in the list shows that reading appends. It stays at index 0, so the rows read
  // later start at index 1.
  L.Add(new TKFZSearchEntry);
  ASSERT_TRUE(H->GetSearchEntries(L, false));  // empty table
  EXPECT_EQ(L.Count(), 1);

  // Inserted out of order on purpose. The first make is "Öko" spelt as UTF-8 bytes.
  for (const char* Make : {"\xc3\x96ko", "BMW", "zz", "audi", "Audi"}) {
    TKFZSearchEntry E;
    E.CarLabel = QString::fromUtf8(Make);
    E.IsActive = E.CarLabel != QLatin1String("zz");
    ASSERT_TRUE(H->AddSearchEntry(E));
  }
  ASSERT_TRUE(H->GetSearchEntries(L, false));
  // One entry from before plus five rows.
  ASSERT_EQ(L.Count(), 6);
  // "audi" and "Audi" count as equal in the sort order, so the test accepts them either way round
  // and only demands that both are there. A byte-wise order would put "audi" after "BMW".
  EXPECT_EQ(L[1]->CarLabel.toLower(), QStringLiteral("audi"));
  EXPECT_EQ(L[2]->CarLabel.toLower(), QStringLiteral("audi"));
  EXPECT_NE(L[1]->CarLabel, L[2]->CarLabel);
  EXPECT_EQ(L[3]->CarLabel, QStringLiteral("BMW"));
  EXPECT_EQ(L[4]->CarLabel, QStringLiteral("zz"));
  // Upper and lower case are only ignored for plain letters: "Öko" sorts behind "zz", not next to
  // O.
  EXPECT_EQ(L[5]->CarLabel, QStringLiteral("Öko"));

  _TObjectlist<TKFZSearchEntry> Active;
  ASSERT_TRUE(H->GetSearchEntries(Active, true));
  // Five rows less the inactive "zz".
  ASSERT_EQ(Active.Count(), 4);
  for (int I = 0; I < Active.Count(); ++I) {
    EXPECT_TRUE(Active[I]->IsActive);
    EXPECT_NE(Active[I]->CarLabel, QStringLiteral("zz"));
  }
  // A row whose flag is NULL is no active row.
  Exec(QStringLiteral("INSERT INTO ktvsearches (carlabel, IsActive) VALUES ('n', NULL)"));
  _TObjectlist<TKFZSearchEntry> Again;
  ASSERT_TRUE(H->GetSearchEntries(Again, true));
  EXPECT_EQ(Again.Count(), 4);
}

// A failed read must answer false and leave the caller's list alone. Dropping the table makes the
// query fail while the connection stays good.
TEST_F(SearchStorage, ListReadFailureKeepsWhatWasAppended) {
  _TObjectlist<TTractorSearchEntry> L;
  L.Add(new TTractorSearchEntry);
  Exec(QStringLiteral("DROP TABLE ktvsearches_tractor"));
  EXPECT_FALSE(H->GetSearchEntries(L, false));
  EXPECT_EQ(L.Count(), 1);
}

TEST_F(SearchStorage, UpdateRemoveAndTheEvent) {
  TKFZSearchEntry Car;
  Car.CarLabel = QStringLiteral("VW");
  TBikeSearchEntry Bike;
  Bike.CarLabel = QStringLiteral("Honda");
  int CarId = 0, BikeId = 0;
  ASSERT_TRUE(H->AddSearchEntry(Car, CarId));
  ASSERT_TRUE(H->AddSearchEntry(Bike, BikeId));
  // Both tables number their rows on their own, so car and motorbike share id 1. The removal below
  // relies on that.
  ASSERT_EQ(CarId, 1);
  ASSERT_EQ(BikeId, 1);
  EXPECT_EQ(Events, 2);

  // No row has id 99, so both calls must fail.
  Car.ID = 99;
  EXPECT_FALSE(H->UpdateSearchEntry(Car));
  EXPECT_FALSE(H->RemoveSearchEntry(Car));
  EXPECT_EQ(Events, 4);  // failing ones fire too

  // Update of an unchanged row still reaches it; IsInit is left alone.
  Car.ID = CarId;
  // Sets a flag that the record does not carry, so the two updates that follow would reveal it if
  // they wrote IsInit. The setter itself fires no event: the count goes from 4 to 6 through the
  // updates alone.
  ASSERT_TRUE(H->SetSearchEntryInitStatus(sePKW, CarId, true));
  EXPECT_TRUE(H->UpdateSearchEntry(Car));
  EXPECT_TRUE(H->UpdateSearchEntry(Car));
  EXPECT_TRUE(H->IsSearchEntryInit(sePKW, CarId));
  EXPECT_EQ(Events, 6);

  EXPECT_TRUE(H->RemoveSearchEntry(Car));
  EXPECT_EQ(Events, 7);
  EXPECT_FALSE(H->RemoveSearchEntry(Car));
  _TObjectlist<TBikeSearchEntry> Bikes;
  ASSERT_TRUE(H->GetSearchEntries(Bikes, false));
  ASSERT_EQ(Bikes.Count(), 1);
  // The motorbike with the same id has survived the removal of car 1.
  EXPECT_EQ(Bikes[0]->ID, 1);
  EXPECT_EQ(Events, 8);  // reads fire nothing

  // A missing car id leaves the record as it was.
  TKFZSearchEntry Keep;
  Keep.CarLabel = QStringLiteral("bleibt");
  // Lat has no column, so this 7 must still be there after a real row has been read into the
  // record.
  Keep.Lat = 7;
  // True only says that the query worked, not that a row was found. A caller can tell the
  // difference by the ID, which stays 0 here.
  EXPECT_TRUE(H->GetSearchEntry(12345, Keep));
  EXPECT_EQ(Keep.CarLabel, QStringLiteral("bleibt"));
  EXPECT_EQ(Keep.ID, 0);
  // An existing one fills the mapped fields; fields without a column stay.
  int Id = 0;
  TKFZSearchEntry Stored;
  Stored.CarLabel = QStringLiteral("Opel");
  ASSERT_TRUE(H->AddSearchEntry(Stored, Id));
  EXPECT_TRUE(H->GetSearchEntry(Id, Keep));
  EXPECT_EQ(Keep.CarLabel, QStringLiteral("Opel"));
  EXPECT_EQ(Keep.ID, Id);
  EXPECT_EQ(Keep.Lat, 7);
}

TEST_F(SearchStorage, NoConnectionAnswersFalse) {
  // The open handle has to let go of the file before it is overwritten.
  H.reset();
  // 4096 times the letter x is no database, so the handle can be constructed but does not connect.
  WriteTestFile(GetKTVDBFilePath(), QByteArray(4096, 'x'));
  TDBHandling Dead(true);
  ASSERT_FALSE(Dead.Connected());
  int Fired = 0;
  Dead.OnSearchEntryStatusChanged = [&](TDBHandling*) { ++Fired; };
  TKFZSearchEntry E;
  // Starts at a value other than 0 to show that a failed add resets the id.
  int Id = 5;
  EXPECT_FALSE(Dead.AddSearchEntry(E));
  EXPECT_FALSE(Dead.AddSearchEntry(E, Id));
  EXPECT_EQ(Id, 0);
  EXPECT_FALSE(Dead.UpdateSearchEntry(E));
  EXPECT_FALSE(Dead.RemoveSearchEntry(E));
  _TObjectlist<TKFZSearchEntry> L;
  EXPECT_FALSE(Dead.GetSearchEntries(L, false));
  EXPECT_FALSE(Dead.GetSearchEntry(1, E));
  EXPECT_FALSE(Dead.SetSearchEntryStatus(sePKW, 1, true));
  EXPECT_FALSE(Dead.GetSearchEntryStatus(sePKW, 1));
  EXPECT_EQ(Dead.GetSearchEntriesCount(scAll), 0);
  EXPECT_FALSE(Dead.AddExampleSearchFor(QStringLiteral("12345")));
  EXPECT_EQ(Fired, 6);  // add (twice), update, remove, active flag, example add
}

TEST_F(SearchStorage, ExampleSearchNeedsFiveCharacters) {
  // Lengths 7, 4, 0 and 6: anything but five characters is refused, and no row is left behind.
  for (const char* Code : {"D-12345", "1010", "", "123456"}) {
    EXPECT_FALSE(H->AddExampleSearchFor(QString::fromLatin1(Code))) << Code;
  }
  EXPECT_EQ(H->GetSearchEntriesCount(scAll), 0);
  ASSERT_TRUE(H->AddExampleSearchFor(QStringLiteral("12345")));
  _TObjectlist<TKFZSearchEntry> L;
  ASSERT_TRUE(H->GetSearchEntries(L, false));
  ASSERT_EQ(L.Count(), 1);
  const TKFZSearchEntry& E = *L[0];
  EXPECT_EQ(E.StoredName(), QStringLiteral("Beispiel Suchfilter"));
  EXPECT_EQ(E.PostalRadius, QStringLiteral("25 km"));
  EXPECT_EQ(E.PostalCode, QStringLiteral("12345"));
  EXPECT_TRUE(E.IsActive);
  EXPECT_EQ(E.CarLabel, QStringLiteral("Alle"));
  EXPECT_EQ(E.Model, QString());
  EXPECT_EQ(E.Country, QStringLiteral("Deutschland"));
  EXPECT_EQ(E.Offeror, ofAll);
  EXPECT_EQ(E.CrashCars, ccShow);
  // These fields hold the word "beliebig" for no restriction, unlike the make, which uses "Alle",
  // and the model, text search and emission class, which are simply empty.
  for (const QString* F : {&E.Build, &E.Fuel, &E.CostsFrom, &E.CostsTo, &E.KilometerFrom, &E.KilometerTo,
                           &E.ConstructionYearFrom, &E.ConstructionYearTo, &E.PowerFrom, &E.PowerTo, &E.Color, &E.Gear})
    EXPECT_EQ(*F, QStringLiteral("beliebig"));
  EXPECT_EQ(E.TextSearch, QString());
  EXPECT_EQ(E.EmissionClass, QString());
  EXPECT_FALSE(E.HasABS);
  EXPECT_FALSE(E.DoDirectCall);
}

// A new file gets the example search from the settings' postal code.
TEST_F(SearchStorage, NewFileGetsTheExampleSearch) {
  // The fixture has already created a database file; its handle must be closed before the file can
  // be deleted and created anew.
  H.reset();
  struct TCase {
    const char* Config;  // config.ini text, nullptr for none
    int Searches;
  };
  // With both settings present, userzip under [location] wins: 99999 and 12345 give a search for
  // 12345. The codes of seven and four characters give no example search, and neither does a
  // missing config.ini.
  const TCase Cases[] = {
      {"[general]\npostalcode=12345\n", 1},
      {"[general]\npostalcode=99999\n[location]\nuserzip=12345\n", 1},
      {"[general]\npostalcode=D-12345\n", 0},
      {"[general]\npostalcode=1010\n", 0},
      {nullptr, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Config ? C.Config : "no config.ini");
    // Both files go before each case: the example is only added to a new database, and settings of
    // the case before must not carry over.
    QFile::remove(GetKTVDBFilePath());
    QFile::remove(GetKTVDirPath() + QStringLiteral("config.ini"));
    // Must be written before the handle below is constructed, as the example search is made during
    // that start.
    if (C.Config) WriteTestFile(GetKTVDirPath() + QStringLiteral("config.ini"), QByteArray(C.Config));
    // This local handle hides the fixture's H, which stays empty for the whole test.
    TDBHandling H(true);
    ASSERT_TRUE(H.Connected());
    _TObjectlist<TKFZSearchEntry> L;
    ASSERT_TRUE(H.GetSearchEntries(L, false));
    ASSERT_EQ(L.Count(), C.Searches);
    EXPECT_EQ(H.GetSearchEntriesCount(scAll), C.Searches);
    if (C.Searches == 1) {
      EXPECT_EQ(L[0]->StoredName(), QStringLiteral("Beispiel Suchfilter"));
      EXPECT_EQ(L[0]->PostalCode, QStringLiteral("12345"));
      EXPECT_EQ(L[0]->PostalRadius, QStringLiteral("25 km"));
      EXPECT_EQ(L[0]->CarLabel, QStringLiteral("Alle"));
      EXPECT_TRUE(L[0]->IsActive);
    }
    // A second start on the same file adds nothing.
    TDBHandling Again(true);
    EXPECT_EQ(Again.GetSearchEntriesCount(scAll), C.Searches);
  }
}

// ---------------------------------------------------------------------------

class SearchFlags : public SearchStorage {};

TEST_F(SearchFlags, SettersTouchOnlyTheirRow) {
  // Car id 5 and motorbike id 5.
  Exec(QStringLiteral("INSERT INTO ktvsearches (id, carlabel, IsActive) VALUES (5, 'c', 1)"));
  Exec(QStringLiteral("INSERT INTO ktvsearches_bike (id, carlabel, IsActive) VALUES (5, 'b', 1)"));
  // The type chooses the table and the id the row, so the motorbike with the same id 5 must keep
  // its flag.
  EXPECT_TRUE(H->SetSearchEntryStatus(sePKW, 5, false));
  EXPECT_EQ(Events, 1);
  EXPECT_FALSE(H->GetSearchEntryStatus(sePKW, 5));
  EXPECT_TRUE(H->GetSearchEntryStatus(seBike, 5));
  // Success means that the row was found, not that its value changed.
  EXPECT_TRUE(H->SetSearchEntryStatus(sePKW, 5, false));  // same value again
  EXPECT_FALSE(H->SetSearchEntryStatus(sePKW, 6, true));  // missing: false, still fires
  EXPECT_EQ(Events, 3);

  using TSetter = bool (TDBHandling::*)(TSearchEntryType, int, bool);
  // The four setters share one signature, so a member pointer lets the same checks run for each,
  // paired with the column it must write.
  struct TFlag {
    TSetter Set;
    const char* Column;
  };
  const TFlag Flags[] = {{&TDBHandling::SetDirectCalLStatus, "DoDirectCall"},
                         {&TDBHandling::SetEMailNotifyStatus, "DoEMailNotify"},
                         {&TDBHandling::SetAppNotifyStatus, "DoAppNotify"},
                         {&TDBHandling::SetSearchEntryInitStatus, "IsInit"}};
  for (const TFlag& F : Flags) {
    SCOPED_TRACE(F.Column);
    const QString Car = QStringLiteral("SELECT \"%1\" FROM ktvsearches WHERE id = 5").arg(QLatin1String(F.Column));
    const QString Bike = QStringLiteral("SELECT \"%1\" FROM ktvsearches_bike WHERE id = 5").arg(QLatin1String(F.Column));
    EXPECT_TRUE((H.get()->*F.Set)(sePKW, 5, true));
    EXPECT_EQ(Raw(Car), QStringLiteral("Wahr"));
    // The motorbike row was inserted without this column and still reads as false after the car's
    // was set.
    EXPECT_EQ(Raw(Bike), QStringLiteral("Falsch"));
    EXPECT_TRUE((H.get()->*F.Set)(sePKW, 5, true));
    EXPECT_TRUE((H.get()->*F.Set)(sePKW, 5, false));
    EXPECT_EQ(Raw(Car), QStringLiteral("Falsch"));
    // Both a missing row and a type without a table give false.
    EXPECT_FALSE((H.get()->*F.Set)(sePKW, 6, true));
    EXPECT_FALSE((H.get()->*F.Set)(seFlinkmarkt, 5, true));
  }
  EXPECT_EQ(Events, 3);  // the other setters fire nothing
  // The active flag is the one setter here that fires, and it does so even for a type that has no
  // table.
  EXPECT_FALSE(H->SetSearchEntryStatus(seFlinkmarkt, 5, true));
  EXPECT_EQ(Events, 4);
}

TEST_F(SearchFlags, Readers) {
  TCamperSearchEntry E;
  E.IsActive = true;
  int Id = 0;
  ASSERT_TRUE(H->AddSearchEntry(E, Id));
  EXPECT_TRUE(H->GetSearchEntryStatus(seCamper, Id));
  // False stands for a missing row as well as for an inactive search; the reader does not tell
  // them apart.
  EXPECT_FALSE(H->GetSearchEntryStatus(seCamper, Id + 1));
  EXPECT_FALSE(H->GetSearchEntryStatus(sePKW, Id));
  EXPECT_FALSE(H->IsSearchEntryInit(seCamper, Id));
  ASSERT_TRUE(H->SetSearchEntryInitStatus(seCamper, Id, true));
  EXPECT_TRUE(H->IsSearchEntryInit(seCamper, Id));
  EXPECT_FALSE(H->IsSearchEntryInit(seFlinkmarkt, Id));
  EXPECT_FALSE(H->GetSearchEntryStatus(seFlinkmarkt, Id));
  // The single-flag reader follows the same rule as the list: the stored word "Wahr" is true, the
  // word "true" is not.
  Exec(QStringLiteral("UPDATE ktvsearches_camper SET IsActive = 'Wahr'"));
  EXPECT_TRUE(H->GetSearchEntryStatus(seCamper, Id));
  Exec(QStringLiteral("UPDATE ktvsearches_camper SET IsActive = 'true'"));
  EXPECT_FALSE(H->GetSearchEntryStatus(seCamper, Id));
}

// Counts are summed over the tables of all classes. Van keeps its initial state, which is
// inactive, so three searches split into two active and one inactive.
TEST_F(SearchFlags, Counts) {
  for (TSearchCountType T : {scAll, scActive, scInactive}) EXPECT_EQ(H->GetSearchEntriesCount(T), 0);
  EXPECT_EQ(H->GetSearchEntriesActiveCount(), 0);

  TKFZSearchEntry Car;
  Car.IsActive = true;
  TBikeSearchEntry Bike;
  Bike.IsActive = true;
  TTruckSmallSearchEntry Van;
  ASSERT_TRUE(H->AddSearchEntry(Car));
  ASSERT_TRUE(H->AddSearchEntry(Bike));
  ASSERT_TRUE(H->AddSearchEntry(Van));
  EXPECT_EQ(H->GetSearchEntriesCount(scAll), 3);
  EXPECT_EQ(H->GetSearchEntriesCount(scActive), 2);
  EXPECT_EQ(H->GetSearchEntriesCount(scInactive), 1);
  EXPECT_EQ(H->GetSearchEntriesActiveCount(), 2);

  Exec(QStringLiteral("INSERT INTO ktvsearches_trailer (carlabel, IsActive) VALUES ('n', NULL)"));
  // A NULL flag counts in the total but in neither group, so scActive and scInactive need not add
  // up to scAll: here 2 + 1 against 4.
  EXPECT_EQ(H->GetSearchEntriesCount(scAll), 4);
  EXPECT_EQ(H->GetSearchEntriesCount(scActive), 2);
  EXPECT_EQ(H->GetSearchEntriesCount(scInactive), 1);

  // A table that cannot be counted adds 0; the others still count.
  Exec(QStringLiteral("DROP TABLE ktvsearches_bike"));
  // The motorbike was one of the four and one of the two active ones, leaving 3 and 1.
  EXPECT_EQ(H->GetSearchEntriesCount(scAll), 3);
  EXPECT_EQ(H->GetSearchEntriesActiveCount(), 1);
}

}  // namespace
