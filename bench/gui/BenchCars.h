#pragma once

// The car ad the user-interface benchmarks list and paint: every field a
// card shows filled, varied by AIndex (marketplace, offeror, changed price,
// picture address on every second ad).

#include "core/KTV.Defines.Data.KFZ.h"

#include <memory>

inline std::unique_ptr<TDataEntry> BenchCar(int AIndex) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->IntID = QString::number(100000 + AIndex);
  Ad->ID = AIndex + 1;
  Ad->CarLabel = QStringLiteral("Volkswagen Golf %1 1.4 TSI").arg(AIndex);
  Ad->Date = EncodeDateTime(2024, 2, 1, 13, 45, AIndex % 60);
  Ad->Costs = 1000 + AIndex * 37.5;
  Ad->Offeror = AIndex % 3 == 0 ? ofPrivate : ofDealer;
  Ad->Postalcode = QStringLiteral("10115");
  Ad->City = QStringLiteral("Berlin");
  Ad->Telephone = {QStringLiteral("4930%1").arg(AIndex)};
  Ad->Distance = AIndex % 400;
  const TMarketPlaces Markets[] = {mpMobile, mpAutoScout24, mpQuoka, mpEbayKleinanzeigen, mpAutobild};
  Ad->Marketplace = Markets[AIndex % 5];
  Ad->HasChanged = AIndex % 4 == 0;
  Ad->ConstructionYear = QStringLiteral("03/2015");
  Ad->Kilometer = QStringLiteral("120.000");
  Ad->Color = QStringLiteral("Blau");
  Ad->Power = QStringLiteral("92");
  Ad->Build = QStringLiteral("Limousine");
  Ad->Fuel = QStringLiteral("Benzin");
  Ad->Gear = QStringLiteral("Schaltgetriebe");
  Ad->HasABS = Ad->HasAirCondition = AIndex % 2 == 0;
  Ad->PicURL = AIndex % 2 ? QStringLiteral("https://example.invalid/p.jpg") : QString();
  return Ad;
}
