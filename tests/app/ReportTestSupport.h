#pragma once

// The purchase confirmation's tests (values here, form and PDF in gui/):
// the dealer of the settings and an ad of any vehicle type read from its
// full JSON form.

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.VehicleTypes.h"

#include <memory>

// The dealer "Max Muster" of "Autohaus Muster GmbH" in Berlin with his tax
// number "12/345/67890"; his VAT id AUStID.
inline void FillReportBuyer(TProperties& P, const QString& AUStID = QStringLiteral("DE123456789")) {
  P.Company = QStringLiteral("Autohaus Muster GmbH");
  P.Surname = QStringLiteral("Max");
  P.Name = QStringLiteral("Muster");
  P.Street = QStringLiteral("Hauptstraße 1");
  P.Postalcode = QStringLiteral("10115");
  P.City = QStringLiteral("Berlin");
  P.Telephone = QStringLiteral("030 123456");
  P.Telefax = QStringLiteral("030 123457");
  P.Mobile = QStringLiteral("0171 7654321");
  P.EMail = QStringLiteral("info@example.invalid");
  P.TaxNumber = QStringLiteral("12/345/67890");
  P.UStID = AUStID;
}

// An ad of AType from its full JSON form AJson (a class keeps the keys it has).
inline std::unique_ptr<TDataEntry> ReportAdFromJson(TSearchEntryType AType, const nlohmann::json& AJson) {
  return VisitVehicleType(AType, [&](auto ATraits) -> std::unique_ptr<TDataEntry> {
    return decltype(ATraits)::TData::CreateFromJson(AJson);
  });
}
