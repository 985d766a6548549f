/*
 * Supplies the two tables through which the shared vehicle code handles a motorbike record: one
 * for copying and the full JSON form, one for the features text. Both hold pointers to members
 * rather than values, so one table serves any number of records.
 */
#include "core/KTV.Defines.Data.Bike.h"

namespace {

// CA stands after HasABS although the class declares it before the flags: the order of these rows,
// not the declaration order, decides the key order.
const TDataFieldDesc BikeFields[] = {
    DataField("Fuel", &TBikeDataEntry::Fuel, "fuel"),
    DataField("Kilometer", &TBikeDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TBikeDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TBikeDataEntry::Power, "power"),
    DataField("Color", &TBikeDataEntry::Color, "color"),
    DataField("Gear", &TBikeDataEntry::Gear, "gear"),
    DataField("IsCrashCar", &TBikeDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TBikeDataEntry::HasABS, "hasabs"),
    DataField("CA", &TBikeDataEntry::CA, "ca"),
    DataField("HasCatalyzer", &TBikeDataEntry::HasCatalyzer, "hascatalyzer"),
    DataField("HasKickStarter", &TBikeDataEntry::HasKickStarter, "haskickstarter"),
    DataField("HasElectricStarter", &TBikeDataEntry::HasElectricStarter, "haselectricstarter"),
};

}  // namespace

std::span<const TDataFieldDesc> TBikeDataEntry::FieldDescs() const {
  return BikeFields;
}

const TFeatureTable& TBikeDataEntry::Features() {
  // The four texts are told apart by position alone; swapping two of them would still compile.
  static const TFeatureTable FeatureTable(
      FeatureText(&TBikeDataEntry::Kilometer), FeatureText(&TBikeDataEntry::ConstructionYear), FeatureFlag(&TBikeDataEntry::IsCrashCar),
      FeatureText(&TBikeDataEntry::Power), FeatureText(&TBikeDataEntry::Fuel),
      {
       {"ABS", FeatureFlag(&TBikeDataEntry::HasABS), false},
       {"Kat", FeatureFlag(&TBikeDataEntry::HasCatalyzer), false},
       {"Kickstarter", FeatureFlag(&TBikeDataEntry::HasKickStarter), false},
       {"Elek. Starter", FeatureFlag(&TBikeDataEntry::HasElectricStarter), false},
      });
  return FeatureTable;
}
