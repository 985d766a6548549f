#pragma once

// The eight vehicle types as one list: per type its search class, its ad
// class, its names and its two tables. Code that does something for every
// type walks this list (ForEachVehicleType) or picks one type's entry by
// value (VisitVehicleType) instead of spelling out eight calls, and an
// operation meant for "one of the eight classes" is a template constrained by
// CSearchEntryClass / CDataEntryClass, so that any other class (the bare
// bases, the sale-service ad, a ninth class nobody listed) fails to compile
// instead of reaching a missing table at run time.
//
// seFlinkmarkt, the sale service, is a TSearchEntryType but none of the
// eight: it has no search class, no tables and no traits.
//
// The order is TSearchEntryType order (sePKW … seBike), which is also the
// order of SearchableEntryTypes; tuples over the list are indexed by the
// type's ordinal.

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.Camper.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tractor.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"

#include <QString>

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Facts of each type

// What the program knows of one type by value. The table names are the only
// ones any statement of the main database uses for the type.
struct TVehicleTypeInfo {
  TSearchEntryType Type;
  const char* Name;            // stem of the class names: "KFZ", "Tumbril", …
  const char* EnumName;        // "sePKW", "seTumbril", …
  const char* Label;           // German label shown to the dealer (UTF-8): "PKW", "Anhänger", …
  const char* SearchTable;     // "ktvsearches", "ktvsearches_tumbril", …
  const char* DataTable;       // "ktvdata", "ktvdata_tumbril", …
  const char* RefTablePrefix;  // prefix of the type's tables in the reference database: "pkw", …
};

inline constexpr TVehicleTypeInfo VehicleTypeInfos[SearchableEntryTypeCount] = {
    {sePKW, "KFZ", "sePKW", "PKW", "ktvsearches", "ktvdata", "pkw"},
    {seTumbril, "Tumbril", "seTumbril", "Anhänger", "ktvsearches_tumbril", "ktvdata_tumbril", "tumbril"},
    {seTruckSmall, "TruckSmall", "seTruckSmall", "Transporter", "ktvsearches_trucksmall", "ktvdata_trucksmall",
     "trucksmall"},
    {seTruckBig, "TruckBig", "seTruckBig", "LKW", "ktvsearches_truckbig", "ktvdata_truckbig", "truckbig"},
    {seTrailer, "Trailer", "seTrailer", "Auflieger", "ktvsearches_trailer", "ktvdata_trailer", "trailer"},
    {seTractor, "Tractor", "seTractor", "SZM", "ktvsearches_tractor", "ktvdata_tractor", "tractor"},
    {seCamper, "Camper", "seCamper", "Wohnwagen", "ktvsearches_camper", "ktvdata_camper", "camper"},
    {seBike, "Bike", "seBike", "Motorrad", "ktvsearches_bike", "ktvdata_bike", "bike"},
};

// True for the eight types; false for seFlinkmarkt and any value outside the enumeration.
constexpr bool IsVehicleType(TSearchEntryType AType) {
  return unsigned(AType) < unsigned(SearchableEntryTypeCount);
}

// The facts of a type; null for seFlinkmarkt and values outside the list.
constexpr const TVehicleTypeInfo* FindVehicleTypeInfo(TSearchEntryType AType) {
  return IsVehicleType(AType) ? &VehicleTypeInfos[AType] : nullptr;
}

// Thrown by VisitVehicleType (and what builds on it) for a value that is none
// of the eight types. An EListError, so older handlers of "no entry for this
// type" still catch it.
class EVehicleTypeError : public EListError {
public:
  using EListError::EListError;
};

// ---------------------------------------------------------------------------
// The list and its traits

template <TSearchEntryType... ATypes>
struct TVehicleTypeList {};

namespace VehicleTypesDetail {

template <typename TS, typename TD>
struct TClasses {
  using TSearch = TS;
  using TData = TD;
};

// The classes of each type, in TSearchEntryType order.
using TClassList = std::tuple<TClasses<TKFZSearchEntry, TKFZDataEntry>,
                              TClasses<TTumbrilSearchEntry, TTumbrilDataEntry>,
                              TClasses<TTruckSmallSearchEntry, TTruckSmallDataEntry>,
                              TClasses<TTruckBigSearchEntry, TTruckBigDataEntry>,
                              TClasses<TTrailerSearchEntry, TTrailerDataEntry>,
                              TClasses<TTractorSearchEntry, TTractorDataEntry>,
                              TClasses<TCamperSearchEntry, TCamperDataEntry>,
                              TClasses<TBikeSearchEntry, TBikeDataEntry>>;

template <std::size_t... I>
auto MakeTypeList(std::index_sequence<I...>) -> TVehicleTypeList<SearchableEntryTypes[I]...>;

constexpr bool ListInEnumOrder() {
  for (int I = 0; I < SearchableEntryTypeCount; ++I)
    if (int(SearchableEntryTypes[I]) != I || VehicleTypeInfos[I].Type != SearchableEntryTypes[I]) return false;
  return true;
}
static_assert(ListInEnumOrder(), "the vehicle types are listed in TSearchEntryType order");
static_assert(std::tuple_size_v<TClassList> == SearchableEntryTypeCount);

}  // namespace VehicleTypesDetail

// sePKW … seBike.
using TAllVehicleTypes =
    decltype(VehicleTypesDetail::MakeTypeList(std::make_index_sequence<SearchableEntryTypeCount>{}));

// Everything about one type at compile time. Only the eight types have
// traits: TVehicleTypeTraits<seFlinkmarkt> does not compile.
template <TSearchEntryType AType>
  requires(IsVehicleType(AType))
struct TVehicleTypeTraits {
  static constexpr TSearchEntryType Type = AType;
  using TSearch = typename std::tuple_element_t<AType, VehicleTypesDetail::TClassList>::TSearch;
  using TData = typename std::tuple_element_t<AType, VehicleTypesDetail::TClassList>::TData;
  using TSearchList = _TObjectlist<TSearch>;
  using TDataList = _TObjectlist<TData>;

  static constexpr const TVehicleTypeInfo& Info = VehicleTypeInfos[AType];
  static constexpr const char* Name = Info.Name;
  static constexpr const char* EnumName = Info.EnumName;
  static constexpr const char* SearchTable = Info.SearchTable;
  static constexpr const char* DataTable = Info.DataTable;
};

namespace VehicleTypesDetail {

template <typename T, TSearchEntryType... ATypes>
constexpr int SearchIndexIn(TVehicleTypeList<ATypes...>) {
  int Result = -1;
  ((std::is_same_v<T, typename TVehicleTypeTraits<ATypes>::TSearch> ? (Result = int(ATypes), true) : false) || ...);
  return Result;
}
template <typename T, TSearchEntryType... ATypes>
constexpr int DataIndexIn(TVehicleTypeList<ATypes...>) {
  int Result = -1;
  ((std::is_same_v<T, typename TVehicleTypeTraits<ATypes>::TData> ? (Result = int(ATypes), true) : false) || ...);
  return Result;
}

template <typename T>
inline constexpr int SearchIndexOf = SearchIndexIn<T>(TAllVehicleTypes{});
template <typename T>
inline constexpr int DataIndexOf = DataIndexIn<T>(TAllVehicleTypes{});

}  // namespace VehicleTypesDetail

// A class that is the search class of one of the eight types (exactly that
// class: neither TSearchEntry nor a class derived from a listed one).
template <typename T>
concept CSearchEntryClass = VehicleTypesDetail::SearchIndexOf<T> >= 0;
// A class that is the ad class of one of the eight types (not TDataEntry, not
// TFlinkMarktDataEntry).
template <typename T>
concept CDataEntryClass = VehicleTypesDetail::DataIndexOf<T> >= 0;

// The traits of the type a listed search or ad class belongs to.
template <typename T>
  requires CSearchEntryClass<T> || CDataEntryClass<T>
using TVehicleTypeTraitsOf =
    TVehicleTypeTraits<TSearchEntryType(CSearchEntryClass<T> ? VehicleTypesDetail::SearchIndexOf<T>
                                                             : VehicleTypesDetail::DataIndexOf<T>)>;

// One value per type: std::tuple<F<TVehicleTypeTraits<sePKW>>, …>, indexed by
// the type's ordinal (e.g. one owning list of searches per type).
namespace VehicleTypesDetail {
template <template <typename> class F, typename TList>
struct TPerType;
template <template <typename> class F, TSearchEntryType... ATypes>
struct TPerType<F, TVehicleTypeList<ATypes...>> {
  using Type = std::tuple<F<TVehicleTypeTraits<ATypes>>...>;
};
}  // namespace VehicleTypesDetail

template <template <typename TTraits> class F>
using TPerVehicleType = typename VehicleTypesDetail::TPerType<F, TAllVehicleTypes>::Type;

// ---------------------------------------------------------------------------
// Walking the list

namespace VehicleTypesDetail {

[[noreturn]] void ThrowNoVehicleType(TSearchEntryType AType);

template <typename F, TSearchEntryType... ATypes>
constexpr void ForEach(F& AFn, TVehicleTypeList<ATypes...>) {
  (AFn(TVehicleTypeTraits<ATypes>{}), ...);
}

template <typename F, TSearchEntryType... ATypes>
decltype(auto) Visit(TSearchEntryType AType, F& AFn, TVehicleTypeList<ATypes...>) {
  using R = decltype(AFn(TVehicleTypeTraits<sePKW>{}));
  using TThunk = R (*)(F&);
  static constexpr TThunk Thunks[] = {[](F& AF) -> R { return AF(TVehicleTypeTraits<ATypes>{}); }...};
  return Thunks[AType](AFn);
}

}  // namespace VehicleTypesDetail

// Calls AFn(TVehicleTypeTraits<T>{}) for the eight types in TSearchEntryType
// order, once each.
template <typename F>
constexpr void ForEachVehicleType(F&& AFn) {
  VehicleTypesDetail::ForEach(AFn, TAllVehicleTypes{});
}

// Calls AFn with the traits of AType and returns what it returns (every
// type's call must return the same type). Throws EVehicleTypeError for
// seFlinkmarkt and any value outside the list; AFn is not called then.
template <typename F>
decltype(auto) VisitVehicleType(TSearchEntryType AType, F&& AFn) {
  if (!IsVehicleType(AType)) VehicleTypesDetail::ThrowNoVehicleType(AType);
  return VehicleTypesDetail::Visit(AType, AFn, TAllVehicleTypes{});
}

// The type whose ad class AEntry is (or derives from); none for the
// sale-service ad and the bare base.
std::optional<TSearchEntryType> VehicleTypeOf(const TDataEntry& AEntry);

// ---------------------------------------------------------------------------
// Checked casts

namespace VehicleTypesDetail {

template <typename T>
struct TCastBase {};
template <std::derived_from<TDataEntry> T>
struct TCastBase<T> {
  using Type = TDataEntry;
};
template <std::derived_from<TSearchEntry> T>
struct TCastBase<T> {
  using Type = TSearchEntry;
};

[[noreturn]] void ThrowInvalidCast(const QString& AClassName, const QString& ATargetName);

}  // namespace VehicleTypesDetail

// A cast with a class test within the ad family or the search family:
// As<TKFZDataEntry>(Entry). Null in, null out; an object of another class
// throws EInvalidCast. A pointer of the other family does not compile.
template <typename T>
T* As(typename VehicleTypesDetail::TCastBase<T>::Type* AEntry) {
  if (AEntry == nullptr) return nullptr;
  if (auto* Result = dynamic_cast<T*>(AEntry)) return Result;
  VehicleTypesDetail::ThrowInvalidCast(AEntry->ClassName(), T().ClassName());
}

// Moves every item of ASource, in order, to the end of ATarget, each through
// As<T>. An item of another class throws EInvalidCast; it and the items
// behind it are freed, the ones before it stay moved.
template <typename T, typename TBase>
void AppendAs(_TObjectlist<TBase>& ASource, _TObjectlist<T>& ATarget) {
  std::vector<std::unique_ptr<TBase>> Items;
  Items.reserve(size_t(ASource.Count()));
  // From the back: taking an item off the end moves nothing.
  while (ASource.Count() > 0) Items.emplace_back(ASource.Extract(ASource.Count() - 1));
  for (auto It = Items.rbegin(); It != Items.rend(); ++It) {
    T* Item = As<T>(It->get());
    It->release();
    ATarget.Add(Item);
  }
}

// The typed form of a read by type value: calls ARead with an empty list of
// the family's base class, moves what it appended to ATarget (AppendAs, also
// when it answered false) and returns what ARead returned.
template <typename T, typename F>
bool AppendReadAs(_TObjectlist<T>& ATarget, F&& ARead) {
  _TObjectlist<typename VehicleTypesDetail::TCastBase<T>::Type> Read;
  const bool Result = ARead(Read);
  AppendAs(Read, ATarget);
  return Result;
}
