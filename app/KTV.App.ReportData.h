#pragma once

// The values of the purchase confirmation ("Kaufbestätigung"), without any
// widget: which vehicle fields a type has, the text of every field of the
// document, the country prefix of the seller's numbers and the reading of a
// price the dealer typed.
//
// The buyer is the dealer (his settings), the seller and the vehicle come
// from the ad. Any thread, as long as the ad belongs to it.

#include "core/KTV.Defines.h"
#include "core/KTV.SysUtils.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class TDataEntry;
class TProperties;

// The four vehicle fields of the document that not every type has.
enum class TReportVehicleField { Build, ConstructionYear, Kilometer, Fuel };

inline constexpr TReportVehicleField ReportVehicleFields[] = {
    TReportVehicleField::Build, TReportVehicleField::ConstructionYear, TReportVehicleField::Kilometer,
    TReportVehicleField::Fuel};

// One vehicle class: the members behind the four fields (null where the
// class has no such field) and its accident flag. The members belong to the
// row's class: apply them only to ads of that class (ReportFieldRow does).
struct TReportFieldRow {
  TSearchEntryType Type;
  QString TDataEntry::*Build = nullptr;
  QString TDataEntry::*ConstructionYear = nullptr;
  QString TDataEntry::*Kilometer = nullptr;
  QString TDataEntry::*Fuel = nullptr;
  bool TDataEntry::*IsCrashCar = nullptr;

  // The member of AField; null when the class has none.
  QString TDataEntry::*Member(TReportVehicleField AField) const;
  bool Has(TReportVehicleField AField) const { return Member(AField) != nullptr; }
};

// One row per vehicle class, in TSearchEntryType order: trailers and
// semi-trailers have only the year, caravans and motorcycles no body style.
// The document's values, the edit panel's filling, its write-back and the
// disabling of its fields all read this table.
const std::array<TReportFieldRow, SearchableEntryTypeCount>& ReportFieldTable();

// The row of AEntry's class. Throws EVehicleTypeError for an ad of none of
// the eight classes (the sale service's, the bare base).
const TReportFieldRow& ReportFieldRow(const TDataEntry& AEntry);

// The text of AField in AEntry; "" when its class has no such field.
QString ReportVehicleFieldText(const TDataEntry& AEntry, TReportVehicleField AField);
// Writes AValue into AField of AEntry; false (and nothing written) when its
// class has no such field.
bool SetReportVehicleFieldText(TDataEntry& AEntry, TReportVehicleField AField, const QString& AValue);

// The text of the document's field AName (exact, case-sensitive: a field
// "buyertaxnumber" is none). ABuyer: the dealer's settings; AMisc: the extra
// agreements; AToday: the date printed. Names of no field, and the picture
// fields "BuyerLogo" and "BuyerSign", give "".
QString ReportFieldValue(const QString& AName, const TDataEntry& AEntry, const TProperties& ABuyer,
                         const QString& AMisc, QDate AToday);

// ADate in AFS's short date form with the year in four digits ("dd.MM.yy"
// is printed "07.03.2024").
QString ReportDateText(QDate ADate, const TFormatSettings& AFS = DefaultFormatSettings());

// Every field name of the document, in the order of its data set.
const QStringList& ReportFieldNames();

// ANumber as the card shows it and the telephone dials it (ShownTelephone):
// with "+" and its country code, a national number of the Austrian
// marketplaces (16, 17) with "+43", every other with "+49"
// ("0171 1234567" -> "+49 171 1234567"); "" stays "".
QString PrefixSellerNumber(const QString& ANumber, TMarketPlaces AMarketplace);

// A price as the dealer types it: digits with AFS's decimal separator and,
// optionally, AFS's thousands separator between correct groups of three
// digits ("12.500", "12.500,50", "12500", "12500,5" in German). "" (or
// blanks) is 0; anything else (a misplaced group separator, a second
// decimal separator, a sign, an exponent, letters) is no value.
std::optional<double> ParseReportPrice(const QString& AText, const TFormatSettings& AFS = DefaultFormatSettings());

// The warning shown when the typed price is no number.
QString ReportPriceWarning();

// The warning shown when "Drucken" finds that the print service does not
// answer.
QString ReportPrintServiceWarning();

// The seller's numbers as one line of the edit panel ("a, b"), and back: a
// line split at commas, semicolons and line breaks, blanks trimmed, empty
// pieces dropped.
QString ReportTelephoneText(const QStringList& ANumbers);
QStringList ReportTelephoneList(const QString& AText);
