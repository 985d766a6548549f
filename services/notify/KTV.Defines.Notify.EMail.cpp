/*
 * Turns one ad into the finished text block of the digest mail. A table built once says, for each
 * vehicle class, which text attributes and which equipment words appear and in what order; the
 * ad's runtime class picks the row. The constructor runs the ad through BuildLines, joins the
 * lines and keeps only that text, so later changes to the ad do not reach an item already made.
 * The Assign overloads copy or empty the text alone.
 */
#include "services/notify/KTV.Defines.Notify.EMail.h"

#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.Camper.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tractor.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <initializer_list>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// What the block of one ad class shows: the attribute values in their order
// and the equipment flags with their words in their order. A flag of the
// class that is not listed never shows.
struct TMailLayout {
  // Points to the type_info of the row's class, an object that lives as long as the program.
  // LayoutOf compares the objects with ==, not their addresses, because one type may have more
  // than one address.
  const std::type_info* Class;
  // The pointers are stored as members of the base class so that rows of different classes fit one
  // table. They may be applied only to an ad of the row's own class; on another class the access
  // is undefined.
  std::vector<QString TDataEntry::*> Attributes;
  std::vector<std::pair<bool TDataEntry::*, QString>> Words;
};

// Taking the members as members of TClass lets the compiler reject a row that lists a member of an
// unrelated vehicle class; the base-class form is made only afterwards.
template <typename TClass>
TMailLayout Layout(std::initializer_list<QString TClass::*> AAttributes,
                   std::initializer_list<std::pair<bool TClass::*, const char*>> AWords) {
  TMailLayout Result{&typeid(TClass), {}, {}};
  for (QString TClass::*Member : AAttributes) Result.Attributes.push_back(FeatureText(Member));
  // The words must be read as UTF-8: as Latin-1, the "ü" of "Schiebetür" would turn into two wrong
  // characters.
  for (const auto& [Flag, Word] : AWords) Result.Words.emplace_back(FeatureFlag(Flag), QString::fromUtf8(Word));
  return Result;
}

// One row per vehicle type, in vehicle-type order.
const std::vector<TMailLayout>& MailLayouts() {
  using K = TKFZDataEntry;
  using U = TTumbrilDataEntry;
  using V = TTruckSmallDataEntry;
  using L = TTruckBigDataEntry;
  using A = TTrailerDataEntry;
  using Z = TTractorDataEntry;
  using C = TCamperDataEntry;
  using B = TBikeDataEntry;
  // Built on the first call and constant from then on, so the row pointers LayoutOf hands out stay
  // valid. The order inside each list is the order in the mail.
  static const std::vector<TMailLayout> Layouts = {
      Layout<K>({&K::ConstructionYear, &K::Kilometer, &K::Color, &K::Power, &K::Fuel, &K::Gear},
                {{&K::HasAirCondition, "Klima"},
                 {&K::HasNavigation, "Navi"},
                 {&K::HasLeather, "Leder"},
                 {&K::HasXenon, "Xenon"},
                 {&K::HasEPC, "Einparkhilfe"},
                 {&K::HasSunroof, "Schiebedach"},
                 {&K::HasAluminiumWheels, "Alufelgen"},
                 {&K::IsCrashCar, "Unfallwagen"},
                 {&K::HasElectricWindowLift, "EFH"},
                 {&K::HasESP, "ESP"},
                 {&K::HasABS, "ABS"}}),
      Layout<U>({&U::ConstructionYear, &U::Axes, &U::TotalWeight, &U::Cargo},
                {{&U::HasABS, "ABS"},
                 {&U::HasEBS, "EBS"},
                 {&U::HasCrane, "Kran"},
                 {&U::HasLiftgate, "Ladeboardwand"},
                 {&U::HasSuspension, "Luftfederung"},
                 {&U::HasDiscBrake, "Scheibenbremsen"}}),
      Layout<V>({&V::ConstructionYear, &V::Kilometer, &V::Color, &V::Power, &V::Fuel, &V::Gear},
                {{&V::HasABS, "ABS"},
                 {&V::HasNavigation, "Navi"},
                 {&V::HasAirCondition, "Klima"},
                 {&V::HasAllWheel, "Allrad"},
                 {&V::HasSlidingDoor, "Schiebetür"},
                 {&V::HasDivider, "Trennwand"},
                 {&V::HasHitch, "AHK"}}),
      Layout<L>({&L::ConstructionYear, &L::Kilometer, &L::Power, &L::Fuel, &L::Gear},
                {{&L::HasABS, "ABS"},
                 {&L::HasNavigation, "Navi"},
                 {&L::HasAirCondition, "Klima"},
                 {&L::HasAllWheel, "Allrad"},
                 {&L::HasCompressor, "Kompressor"},
                 {&L::HasCrane, "Kran"}}),
      Layout<A>({&A::ConstructionYear, &A::Axes, &A::TotalWeight, &A::Cargo},
                {{&A::HasABS, "ABS"},
                 {&A::HasEBS, "EBS"},
                 {&A::HasSuspension, "Luftfederung"},
                 {&A::HasDiscBrake, "Scheibenbremsen"}}),
      Layout<Z>({&Z::ConstructionYear, &Z::Kilometer, &Z::Color, &Z::Power, &Z::Fuel, &Z::Gear},
                {{&Z::HasABS, "ABS"},
                 {&Z::HasNavigation, "Navi"},
                 {&Z::HasAirCondition, "Klima"},
                 {&Z::HasAllWheel, "Allrad"},
                 {&Z::HasAuxiliaryHeating, "Standheizung"},
                 {&Z::HasEBS, "EBS"},
                 {&Z::HasHydraulics, "Hydraulik"},
                 {&Z::HasIntarder, "Intarder"},
                 {&Z::HasCompressor, "Kompressor"},
                 {&Z::HasRetader, "Retarder"},
                 {&Z::HasFullCasing, "Vollverkleidung"}}),
      Layout<C>({&C::ConstructionYear, &C::Kilometer, &C::Color, &C::Power, &C::Fuel},
                {{&C::HasABS, "ABS"},
                 {&C::HasNavigation, "Navi"},
                 {&C::HasAirCondition, "Klima"},
                 {&C::HasAllWheel, "Allrad"},
                 {&C::HasEPC, "Einparkhilfe"},
                 {&C::HasTempomat, "Tempomat"},
                 {&C::HasParticleFilter, "Partikelfilter"},
                 {&C::HasSeatHeating, "Sitzheizung"},
                 {&C::HasAuxiliaryHeating, "Standheizung"},
                 {&C::HasHitch, "AHK"},
                 {&C::HasCentralLock, "ZV"},
                 {&C::HasTV, "TV"}}),
      Layout<B>({&B::ConstructionYear, &B::Kilometer, &B::Color, &B::Power, &B::Fuel, &B::Gear},
                {{&B::HasABS, "ABS"},
                 {&B::HasCatalyzer, "Katalysator"},
                 {&B::HasKickStarter, "Kickstarter"},
                 {&B::HasElectricStarter, "Elektrostarter"}}),
  };
  return Layouts;
}

// The row of the ad's own class (not of a base or a derived class); null
// when there is none.
const TMailLayout* LayoutOf(const TDataEntry& AEntry) {
  // The match is exact: a class derived from a listed one finds no row until it gets its own.
  for (const TMailLayout& L : MailLayouts())
    if (*L.Class == typeid(AEntry)) return &L;
  return nullptr;
}

}  // namespace

TEMailNotifyDataset::TEMailNotifyDataset(TDataEntry& AEntry) : FText(GetLinesText(BuildLines(AEntry))) {}

QStringList TEMailNotifyDataset::BuildLines(TDataEntry& AEntry) {
  AssertMainThread();
  const TMailLayout* L = LayoutOf(AEntry);
  // Leaves before AEntry.URL() is reached, so an ad without a layout keeps its stored address
  // unchanged.
  if (!L) return {};

  // The stored values as they stand: an empty one keeps its place.
  QStringList Attributes;
  // Keeping empty values keeps the positions: year "2015", no mileage and colour "Rot" give "2015,
  // , Rot".
  for (QString TDataEntry::*Member : L->Attributes) Attributes << AEntry.*Member;
  QStringList Words;
  // Unlike the attributes, a flag that is not set leaves no gap: only ABS and Kran set gives "ABS,
  // Kran".
  for (const auto& [Flag, Word] : L->Words)
    if (AEntry.*Flag) Words << Word;

  // The number of lines is fixed: with no flag set, the equipment line is there but empty. The
  // list is evaluated in order, so URL() runs after the other fields have been read.
  return {AEntry.CarLabel,
          KTV::Text::ThouSep(AEntry.Costs) + QStringLiteral(" EUR"),
          QString(),
          Attributes.join(QStringLiteral(", ")),
          Words.join(QStringLiteral(", ")),
          QString(),
          QStringLiteral("Standort:"),
          AEntry.Postalcode + QLatin1Char(' ') + AEntry.City,
          QString(),
          QStringLiteral("Link:"),
          AEntry.URL()};
}

void TEMailNotifyDataset::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    FText.clear();
    return;
  }
  // The cast yields a const pointer, which selects the overload below; passing Source on would
  // call this method again without end.
  if (const auto* S = dynamic_cast<const TEMailNotifyDataset*>(Source)) {
    Assign(S);
    return;
  }
  // Reached only for a foreign class; FText has not been touched by then.
  TPersistent::Assign(Source);
}

void TEMailNotifyDataset::Assign(const TEMailNotifyDataset* ASource) {
  // Assigning an item to itself is harmless and leaves the text as it was.
  FText = ASource ? ASource->FText : QString();
}
