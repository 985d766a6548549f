/*
 * Resolves what a mask descriptor only names: group captions, rows of option lists, fields by id,
 * and the descriptor itself for a vehicle type. The type leads to a descriptor, a field of it
 * carries a vocabulary, and that vocabulary with the same type selects the reader that fills the
 * list. The includes of the descriptor units matter, because a specialisation of DescribedMaskSpec
 * has to be declared before MaskSpecOf instantiates the template for that class.
 */
#include "masks/KTV.Masks.Spec.h"

#include "engine/KTV.Data.Searches.h"
#include "masks/KTV.Masks.Spec.KFZ.h"
#include "masks/KTV.Masks.Spec.Tractor.h"
#include "masks/KTV.Masks.Spec.Trailer.h"
#include "masks/KTV.Masks.Spec.Tumbril.h"
#include "masks/KTV.Masks.Spec.Camper.h"
#include "masks/KTV.Masks.Spec.Bike.h"
#include "masks/KTV.Masks.Spec.TruckBig.h"
#include "masks/KTV.Masks.Spec.TruckSmall.h"
#include "core/KTV.VehicleTypes.h"

QString MaskGroupCaption(TMaskGroup AGroup) {
  switch (AGroup) {
    case mgGeneral: return QStringLiteral("Allgemeine Daten");
    case mgSpecial: return QStringLiteral("Besonderheiten");
    case mgMisc: return QStringLiteral("Sonstiges");
  }
  // Reached only by a value outside the enumeration, which gets a null string.
  return {};
}

void ReadMaskVocabulary(TDBSearchesHandling* AHandler, TMaskVocabulary AVocabulary, TSearchEntryType AType,
                        QStringList& AList) {
  // Handled before the null check because these rows come from the built-in table and need no
  // handler.
  if (AVocabulary == mvDesignedCountries) {
    const TISearchesHandling Labels;
    for (const auto& Row : Labels.Table(TLabelTable::Countries).Rows()) AList << Row.first;
    return;
  }
  if (AHandler == nullptr) return;
  using TReader = void (TDBSearchesHandling::*)(QStringList&, TSearchEntryType);
  // Stays null for a value that no case covers, and the call at the end is then skipped, leaving
  // AList as it was.
  TReader Reader = nullptr;
  switch (AVocabulary) {
    case mvNone:
    case mvDesignedCountries: return;
    // Called directly because its extra argument does not fit the TReader signature.
    case mvCarlabels: AHandler->ReadCarlabels(AList, AType, true); return;
    case mvBuild: Reader = &TDBSearchesHandling::ReadBuild; break;
    case mvCategories: Reader = &TDBSearchesHandling::ReadCategories; break;
    case mvFuel: Reader = &TDBSearchesHandling::ReadFuel; break;
    case mvCostsFrom: Reader = &TDBSearchesHandling::ReadCostsFrom; break;
    case mvCostsTo: Reader = &TDBSearchesHandling::ReadCostsTo; break;
    case mvKilometerFrom: Reader = &TDBSearchesHandling::ReadKilometerFrom; break;
    case mvKilometerTo: Reader = &TDBSearchesHandling::ReadKilometerTo; break;
    case mvPowerFrom: Reader = &TDBSearchesHandling::ReadPowerFrom; break;
    case mvPowerTo: Reader = &TDBSearchesHandling::ReadPowerTo; break;
    case mvPostalRadius: Reader = &TDBSearchesHandling::ReadPostalRadius; break;
    case mvOfferor: Reader = &TDBSearchesHandling::ReadOfferor; break;
    case mvCrashCars: Reader = &TDBSearchesHandling::ReadCrashCars; break;
    case mvColors: Reader = &TDBSearchesHandling::ReadColors; break;
    case mvGears: Reader = &TDBSearchesHandling::ReadGears; break;
    case mvAxes: Reader = &TDBSearchesHandling::ReadAxes; break;
    case mvCAFrom: Reader = &TDBSearchesHandling::ReadCAFrom; break;
    case mvCATo: Reader = &TDBSearchesHandling::ReadCATo; break;
    case mvTWFrom: Reader = &TDBSearchesHandling::ReadTWFrom; break;
    case mvTWTo: Reader = &TDBSearchesHandling::ReadTWTo; break;
    case mvEmissionClass: Reader = &TDBSearchesHandling::ReadEmissonClass; break;
    case mvClimatisation: Reader = &TDBSearchesHandling::ReadClimatisationTypes; break;
    case mvCountries: Reader = &TDBSearchesHandling::ReadCountries; break;
  }
  if (Reader) (AHandler->*Reader)(AList, AType);
}

const TMaskField* TMaskSpec::Field(TMaskFieldId AId) const {
  // The first match wins if an id is listed twice. The pointer goes into the Fields vector, so it
  // is valid only until that vector changes.
  for (const TMaskField& F : Fields)
    if (F.Id == AId) return &F;
  return nullptr;
}

const TMaskSpec& MaskSpecOf(TSearchEntryType AType) {
  // The type is a run-time value and the descriptor a template per search class, so the visitor
  // supplies the traits that name the class.
  const TMaskSpec* Spec = VisitVehicleType(AType, [](auto ATraits) {
    return DescribedMaskSpec<typename decltype(ATraits)::TSearch>();
  });
  if (Spec == nullptr) throw EVehicleTypeError(QStringLiteral("no search mask for vehicle type %1").arg(int(AType)));
  return *Spec;
}
