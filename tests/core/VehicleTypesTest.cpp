// The list of the eight vehicle types: its order, the traits of each type,
// the refusal of everything that is not one of the eight (at run time and at
// compile time), the checked cast and the list mover.

#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Defines.Searches.Helper.h"
#include "core/KTV.VehicleTypes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// --- refused at compile time ------------------------------------------------

template <TSearchEntryType AType>
concept CHasVehicleTraits = requires { typename TVehicleTypeTraits<AType>::TSearch; };

// The concept turns a missing TSearch into a plain false instead of a compile error, which is what
// lets the refusals below be written as assertions.
static_assert(CHasVehicleTraits<sePKW> && CHasVehicleTraits<seBike>);
static_assert(!CHasVehicleTraits<seFlinkmarkt>, "the sale service has no traits");
static_assert(!CHasVehicleTraits<TSearchEntryType(9)>, "a ninth type value has no traits");
static_assert(!CHasVehicleTraits<TSearchEntryType(255)>);

static_assert(CSearchEntryClass<TKFZSearchEntry> && CSearchEntryClass<TBikeSearchEntry>);
static_assert(CDataEntryClass<TKFZDataEntry> && CDataEntryClass<TBikeDataEntry>);
static_assert(!CSearchEntryClass<TSearchEntry>, "the bare search base is none of the eight");
static_assert(!CDataEntryClass<TDataEntry>, "the bare ad base is none of the eight");
static_assert(!CDataEntryClass<TFlinkMarktDataEntry>, "the sale-service ad is none of the eight");
static_assert(!CSearchEntryClass<TKFZDataEntry> && !CDataEntryClass<TKFZSearchEntry>, "the families do not mix");
// The match is on the exact type, so even a const version of a listed class is refused.
static_assert(!CSearchEntryClass<const TKFZSearchEntry>);

// A class derived from a listed one is not listed.
class TOwnCarSearch : public TKFZSearchEntry {};
class TOwnCarAd : public TKFZDataEntry {};
// This strictness holds for the concepts. At run time an object of such a derived class still
// counts as its listed base, as the VehicleTypeOf and As tests below show with these two classes.
static_assert(!CSearchEntryClass<TOwnCarSearch> && !CDataEntryClass<TOwnCarAd>);

// The traits can be reached from a search class, from an ad class or from the type value, and all
// three ways must end at the same struct.
static_assert(std::is_same_v<TVehicleTypeTraitsOf<TTractorSearchEntry>, TVehicleTypeTraits<seTractor>>);
static_assert(std::is_same_v<TVehicleTypeTraitsOf<TCamperDataEntry>, TVehicleTypeTraits<seCamper>>);
static_assert(std::is_same_v<TVehicleTypeTraits<seTruckSmall>::TSearch, TTruckSmallSearchEntry>);
static_assert(std::is_same_v<TVehicleTypeTraits<seTruckBig>::TData, TTruckBigDataEntry>);

// The cast takes a pointer of its own family only.
template <typename T, typename TArg>
concept CCastable = requires(TArg* AArg) { As<T>(AArg); };
// CCastable tells whether the call compiles, which depends on the family of the argument. A wrong
// class within the family still compiles and is refused at run time with EInvalidCast.
static_assert(CCastable<TKFZDataEntry, TDataEntry> && CCastable<TKFZSearchEntry, TSearchEntry>);
static_assert(!CCastable<TKFZDataEntry, TSearchEntry> && !CCastable<TKFZSearchEntry, TDataEntry>);

// --- helpers ----------------------------------------------------------------

struct TSeen {
  TSearchEntryType Type;
  QString Name, SearchClass, DataClass, SearchTable, DataTable;
  // What the built objects report about themselves, kept apart from Type so that a class filed
  // under the wrong traits shows up as a difference.
  TSearchEntryType SearchType, DataType;
};

// The argument is an unnamed tag whose type alone matters. Both classes are built without
// arguments, so each pair of traits must name classes that can be default constructed.
template <typename TTraits>
TSeen SeenOf(TTraits) {
  typename TTraits::TSearch Search;
  typename TTraits::TData Ad;
  // The braces fill TSeen in the order of its declaration. The strings share one type, so two of
  // them swapped here or there would still compile and mix up the results.
  return TSeen{TTraits::Type,
               QString::fromLatin1(TTraits::Name),
               Search.ClassName(),
               Ad.ClassName(),
               QString::fromLatin1(TTraits::SearchTable),
               QString::fromLatin1(TTraits::DataTable),
               Search.SearchEntryType(),
               Ad.AsSearchEntryType()};
}

// Both arrays are indexed by the ordinal of the type and must stay in step: index 4 pairs
// "Trailer" with "_trailer", which gives TTrailerSearchEntry and the table ktvsearches_trailer.
const char* const ExpectedNames[] = {"KFZ", "Tumbril", "TruckSmall", "TruckBig", "Trailer", "Tractor", "Camper", "Bike"};
const char* const ExpectedSuffixes[] = {"", "_tumbril", "_trucksmall", "_truckbig", "_trailer", "_tractor", "_camper", "_bike"};

}  // namespace

TEST(VehicleTypes, ForEachVisitsTheEightOnceInTypeOrder) {
  std::vector<TSeen> Seen;
  ForEachVehicleType([&](auto ATraits) { Seen.push_back(SeenOf(ATraits)); });
  // An assertion that ends the test, because the loop below reads indexes 0 to 7 and would run
  // past the end of a shorter list.
  ASSERT_EQ(Seen.size(), 8u);
  for (int I = 0; I < 8; ++I) {
    SCOPED_TRACE(I);
    const TSeen& S = Seen[size_t(I)];
    EXPECT_EQ(S.Type, SearchableEntryTypes[I]);
    EXPECT_EQ(int(S.Type), I);
    const QString Name = QString::fromLatin1(ExpectedNames[I]);
    EXPECT_EQ(S.Name, Name);
    // The classes of the traits are the classes of that type.
    EXPECT_EQ(S.SearchClass, QStringLiteral("T%1SearchEntry").arg(Name));
    EXPECT_EQ(S.DataClass, QStringLiteral("T%1DataEntry").arg(Name));
    EXPECT_EQ(S.SearchType, S.Type);
    EXPECT_EQ(S.DataType, S.Type);
    EXPECT_EQ(S.SearchTable, QStringLiteral("ktvsearches") + QLatin1String(ExpectedSuffixes[I]));
    EXPECT_EQ(S.DataTable, QStringLiteral("ktvdata") + QLatin1String(ExpectedSuffixes[I]));
  }
}

TEST(VehicleTypes, VisitGivesTheTraitsOfEachValue) {
  for (int I = 0; I < 8; ++I) {
    const auto Type = TSearchEntryType(I);
    SCOPED_TRACE(I);
    // The value is known at run time only, yet the lambda gets a traits type. Each instance of it
    // has to return the same type, here TSeen.
    const TSeen S = VisitVehicleType(Type, [](auto ATraits) { return SeenOf(ATraits); });
    EXPECT_EQ(S.Type, Type);
    EXPECT_EQ(S.SearchType, Type);
    EXPECT_EQ(S.DataType, Type);
    EXPECT_EQ(S.Name, QString::fromLatin1(ExpectedNames[I]));
    // The factories by value pick the same classes.
    std::unique_ptr<TSearchEntry> Search(NewSearchEntry(Type));
    ASSERT_NE(Search, nullptr);
    EXPECT_EQ(Search->ClassName(), S.SearchClass);
    EXPECT_EQ(NewDataEntry(Type)->ClassName(), S.DataClass);
    // The run-time facts are the traits' facts.
    const TVehicleTypeInfo* Info = FindVehicleTypeInfo(Type);
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(QString::fromLatin1(Info->SearchTable), S.SearchTable);
    EXPECT_EQ(QString::fromLatin1(Info->DataTable), S.DataTable);
    EXPECT_EQ(QString::fromUtf8(Info->Label), SearchEntryTypeToStr(Type));
  }
  // A result by reference reaches the caller as that reference.
  static const QString Marker = QStringLiteral("x");
  // The spelled-out return type is needed: without it the lambda would return a copy, and the
  // address compared below could not be that of Marker.
  const QString& Ref = VisitVehicleType(seCamper, [](auto) -> const QString& { return Marker; });
  EXPECT_EQ(&Ref, &Marker);
}

TEST(VehicleTypes, VisitRefusesValuesOutsideTheList) {
  // The refused values include the sale service, which is a named type but none of the eight.
  for (const int Value : {int(seFlinkmarkt), 9, 100, 255}) {
    SCOPED_TRACE(Value);
    const auto Type = TSearchEntryType(Value);
    EXPECT_FALSE(IsVehicleType(Type));
    EXPECT_EQ(FindVehicleTypeInfo(Type), nullptr);
    // Counts the visits, to show that the refusal comes before the visitor runs for any type.
    int Calls = 0;
    try {
      VisitVehicleType(Type, [&](auto) { ++Calls; });
      ADD_FAILURE() << "no exception";
    } catch (const EVehicleTypeError& E) {
      EXPECT_TRUE(E.Message().contains(QString::number(Value))) << E.Message().toStdString();
    }
    EXPECT_EQ(Calls, 0);
    // The handlers of list errors catch it too.
    EXPECT_THROW(VisitVehicleType(Type, [](auto) { return 0; }), EListError);
    // The search factory answers an unlisted value with null where the visit throws, so its
    // callers have to check the result.
    EXPECT_EQ(NewSearchEntry(Type), nullptr);
  }
  // The ad factory differs from the search factory: it throws for an unknown value, and it does
  // have a class for the sale service.
  EXPECT_THROW(NewDataEntry(TSearchEntryType(9)), EInvalidCast);
  EXPECT_EQ(NewDataEntry(seFlinkmarkt)->ClassName(), QStringLiteral("TFlinkMarktDataEntry"));
}

TEST(VehicleTypes, VehicleTypeOfAnAdFollowsItsClass) {
  ForEachVehicleType([](auto ATraits) {
    typename decltype(ATraits)::TData Ad;
    EXPECT_EQ(VehicleTypeOf(Ad), std::optional<TSearchEntryType>(ATraits.Type)) << ATraits.Name;
  });
  TOwnCarAd Derived;
  // A derived ad is reported under the type of its listed base class.
  EXPECT_EQ(VehicleTypeOf(Derived), std::optional<TSearchEntryType>(sePKW));
  TFlinkMarktDataEntry Sale;
  // An ad outside the eight is a normal answer here, an empty optional, and no exception.
  EXPECT_EQ(VehicleTypeOf(Sale), std::nullopt);
  TDataEntry Bare;
  EXPECT_EQ(VehicleTypeOf(Bare), std::nullopt);
}

TEST(VehicleTypes, AsCastsWithinTheFamilyOnly) {
  ForEachVehicleType([](auto ATraits) {
    using TTraits = decltype(ATraits);
    SCOPED_TRACE(TTraits::Name);
    typename TTraits::TSearch Search;
    typename TTraits::TData Ad;
    // The cast up to the base first makes As find the way back down. Comparing addresses proves
    // that the same object comes out.
    EXPECT_EQ(As<typename TTraits::TSearch>(static_cast<TSearchEntry*>(&Search)), &Search);
    EXPECT_EQ(As<typename TTraits::TData>(static_cast<TDataEntry*>(&Ad)), &Ad);
    // Null passes through as null and does not count as a wrong class.
    EXPECT_EQ(As<typename TTraits::TSearch>(nullptr), nullptr);
    // Every other type's class refuses.
    ForEachVehicleType([&](auto AOther) {
      using TOther = decltype(AOther);
      // Leaves out the type itself, so each of the eight is tried against the seven others, 56
      // refusals per family.
      if constexpr (TOther::Type != TTraits::Type) {
        EXPECT_THROW(As<typename TOther::TSearch>(&Search), EInvalidCast);
        EXPECT_THROW(As<typename TOther::TData>(&Ad), EInvalidCast);
      }
    });
  });
  TTumbrilDataEntry Tumbril;
  try {
    As<TKFZDataEntry>(&Tumbril);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidCast& E) {
    // The message names the actual class first and the wanted one second.
    EXPECT_EQ(E.Message(), QStringLiteral("Invalid class typecast: TTumbrilDataEntry is no TKFZDataEntry"));
  }
  TOwnCarSearch Derived;
  EXPECT_EQ(As<TKFZSearchEntry>(&Derived), &Derived);
}

TEST(VehicleTypes, AppendAsMovesInOrderAndStopsAtAStranger) {
  _TObjectlist<TSearchEntry> Source;
  for (int I = 1; I <= 3; ++I) {
    auto S = std::make_unique<TCamperSearchEntry>();
    S->ID = I;
    Source.Add(std::move(S));
  }
  _TObjectlist<TCamperSearchEntry> Target;
  auto First = std::make_unique<TCamperSearchEntry>();
  First->ID = 99;
  // The target starts with an entry of its own, ID 99, so the checks below can tell appending from
  // replacing or putting in front: the IDs must read 99, 1, 2, 3.
  Target.Add(std::move(First));
  AppendAs(Source, Target);
  EXPECT_EQ(Source.Count(), 0);
  ASSERT_EQ(Target.Count(), 4);
  EXPECT_EQ(Target[0]->ID, 99);
  EXPECT_EQ(Target[1]->ID, 1);
  EXPECT_EQ(Target[2]->ID, 2);
  EXPECT_EQ(Target[3]->ID, 3);

  // A search of another class throws; the ones before it are moved, the
  // rest freed.
  Source.Add(std::make_unique<TCamperSearchEntry>());
  // The stranger sits in the middle so that the count tells the cases apart: 1 means stopped at
  // it, 2 would mean skipped it, 0 would mean nothing was moved.
  Source.Add(std::make_unique<TBikeSearchEntry>());
  Source.Add(std::make_unique<TCamperSearchEntry>());
  _TObjectlist<TCamperSearchEntry> Other;
  EXPECT_THROW(AppendAs(Source, Other), EInvalidCast);
  EXPECT_EQ(Source.Count(), 0);
  EXPECT_EQ(Other.Count(), 1);
}

TEST(VehicleTypes, PerTypeTupleIsIndexedByTheOrdinal) {
  TPerVehicleType<std::type_identity> Tuple;
  static_assert(std::tuple_size_v<decltype(Tuple)> == 8);
  // The enumerator itself serves as the tuple index, so the order of the tuple must follow the
  // type values.
  static_assert(std::is_same_v<std::tuple_element_t<seTrailer, decltype(Tuple)>,
                               std::type_identity<TVehicleTypeTraits<seTrailer>>>);
  std::set<QString> Names;
  ForEachVehicleType([&](auto ATraits) { Names.insert(QString::fromLatin1(ATraits.Info.RefTablePrefix)); });
  // A set drops duplicates, so eight entries mean that no two types share a prefix.
  EXPECT_EQ(Names.size(), 8u);
}
