/*
 * Produces the texts of the purchase confirmation and reads back what the dealer typed. Two tables
 * carry the work: ReportFieldTable maps each vehicle class to its member pointers, and
 * FieldSources maps each document field name to a function that builds its text. ReportFieldValue
 * looks a name up and calls its function, which for class-dependent fields goes on through
 * ReportFieldRow to the ad's member. Both tables are built on first use and not changed
 * afterwards. The remaining functions convert dates, prices and telephone lists.
 */
#include "app/KTV.App.ReportData.h"

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Utils.Telephone.h"
#include "core/KTV.VehicleTypes.h"

#include <QHash>
#include <QRegularExpression>

#include <functional>

// ---------------------------------------------------------------------------
// The field table

QString TDataEntry::*TReportFieldRow::Member(TReportVehicleField AField) const {
  switch (AField) {
    case TReportVehicleField::Build: return Build;
    case TReportVehicleField::ConstructionYear: return ConstructionYear;
    case TReportVehicleField::Kilometer: return Kilometer;
    case TReportVehicleField::Fuel: return Fuel;
  }
  return nullptr;
}

namespace {

// The row of one class, from its members: a class has a field of the
// document exactly when it has the member of that name.
TReportFieldRow MakeRow(TSearchEntryType AType) {
  // The lambda is instantiated once per vehicle class, so the checks for a member are settled at
  // compile time and a class without the member leaves its pointer null.
  return VisitVehicleType(AType, [](auto ATraits) {
    using TData = typename decltype(ATraits)::TData;
    TReportFieldRow Row{decltype(ATraits)::Type};
    // The cast turns a pointer to a member of the derived class into one of TDataEntry, so that
    // one row type fits all classes. The compiler no longer guards its use: applied to an ad of
    // another class it would be undefined behaviour.
    if constexpr (requires { &TData::Build; }) Row.Build = static_cast<QString TDataEntry::*>(&TData::Build);
    if constexpr (requires { &TData::ConstructionYear; })
      Row.ConstructionYear = static_cast<QString TDataEntry::*>(&TData::ConstructionYear);
    if constexpr (requires { &TData::Kilometer; })
      Row.Kilometer = static_cast<QString TDataEntry::*>(&TData::Kilometer);
    if constexpr (requires { &TData::Fuel; }) Row.Fuel = static_cast<QString TDataEntry::*>(&TData::Fuel);
    // No check stands here, so a vehicle class without IsCrashCar does not compile.
    Row.IsCrashCar = static_cast<bool TDataEntry::*>(&TData::IsCrashCar);
    return Row;
  });
}

}  // namespace

const std::array<TReportFieldRow, SearchableEntryTypeCount>& ReportFieldTable() {
  // C++ initialises a local static once even when several threads arrive together, which the use
  // from any thread relies on.
  static const std::array<TReportFieldRow, SearchableEntryTypeCount> Table = [] {
    std::array<TReportFieldRow, SearchableEntryTypeCount> Rows{};
    // ReportFieldRow indexes this table by the value of the type, so SearchableEntryTypes must
    // list the types in the order of their values, starting at 0.
    for (int I = 0; I < SearchableEntryTypeCount; ++I) Rows[size_t(I)] = MakeRow(SearchableEntryTypes[I]);
    return Rows;
  }();
  return Table;
}

const TReportFieldRow& ReportFieldRow(const TDataEntry& AEntry) {
  const std::optional<TSearchEntryType> Type = VehicleTypeOf(AEntry);
  // Without a type there is no index into the table, and a guessed row would apply members of a
  // foreign class.
  if (!Type) throw EVehicleTypeError(QStringLiteral("%1 is no ad of a vehicle type").arg(AEntry.ClassName()));
  return ReportFieldTable()[size_t(*Type)];
}

QString ReportVehicleFieldText(const TDataEntry& AEntry, TReportVehicleField AField) {
  const auto Member = ReportFieldRow(AEntry).Member(AField);
  // A null member pointer must not be dereferenced; it stands for a field the class lacks.
  return Member ? AEntry.*Member : QString();
}

bool SetReportVehicleFieldText(TDataEntry& AEntry, TReportVehicleField AField, const QString& AValue) {
  const auto Member = ReportFieldRow(AEntry).Member(AField);
  if (!Member) return false;
  AEntry.*Member = AValue;
  return true;
}

// ---------------------------------------------------------------------------
// The values

QString ReportDateText(QDate ADate, const TFormatSettings& AFS) {
  // A contract names its year in full: "07.03.24" could be any century.
  QString Pattern = AFS.ShortDateFormat;
  // The test protects patterns that already have four digits: the replacement hits each "yy", so
  // "dd.MM.yyyy" would become "dd.MM.yyyyyyyy". "dd.MM.yy" becomes "dd.MM.yyyy".
  if (!Pattern.contains(QLatin1String("yyyy"))) Pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return FormatDateTime(Pattern, EncodeDate(ADate.year(), ADate.month(), ADate.day()));
}

namespace {

// Holds references only, so it must not outlive the call of ReportFieldValue that builds it.
struct TValueContext {
  const TDataEntry& Entry;
  const TProperties& Buyer;
  const QString& Misc;
  QDate Today;
};

using TValueFn = std::function<QString(const TValueContext&)>;

struct TFieldSource {
  const char* Name;
  TValueFn Value;  // empty: the field carries no text (the pictures)
};

QString VehicleField(const TValueContext& C, TReportVehicleField AField) {
  return ReportVehicleFieldText(C.Entry, AField);
}

// The data set's fields in their order.
const std::vector<TFieldSource>& FieldSources() {
  // The names are lookup keys and must match the document's spelling letter for letter, including
  // the capital U in "BuyerTaxNUmber". Their order is the order ReportFieldNames returns. Labels
  // such as "Fax: " are added without looking at the value, so an empty number still gives the
  // label.
  static const std::vector<TFieldSource> Sources = {
      {"ReportDate", [](const TValueContext& C) { return ReportDateText(C.Today, DefaultFormatSettings()); }},
      {"BuyerSign", {}},
      {"BuyerLogo", {}},
      {"BuyerCompany", [](const TValueContext& C) { return C.Buyer.Company; }},
      {"BuyerName", [](const TValueContext& C) { return C.Buyer.Surname + QLatin1Char(' ') + C.Buyer.Name; }},
      {"BuyerAddress", [](const TValueContext& C) { return C.Buyer.Street; }},
      {"BuyerPostalCodeCity",
       [](const TValueContext& C) { return C.Buyer.Postalcode + QLatin1Char(' ') + C.Buyer.City; }},
      {"BuyerTelephone", [](const TValueContext& C) { return QStringLiteral("Tel.: ") + C.Buyer.Telephone; }},
      {"BuyerFax", [](const TValueContext& C) { return QStringLiteral("Fax: ") + C.Buyer.Telefax; }},
      {"BuyerMobile", [](const TValueContext& C) { return QStringLiteral("Mobil: ") + C.Buyer.Mobile; }},
      {"BuyerEMail", [](const TValueContext& C) { return C.Buyer.EMail; }},
      {"BuyerTaxNUmber", [](const TValueContext& C) { return QStringLiteral("Steuernummer: ") + C.Buyer.TaxNumber; }},
      {"BuyerUStID", [](const TValueContext& C) { return QStringLiteral("UStID: ") + C.Buyer.UStID; }},
      {"SellerTelephone",
       [](const TValueContext& C) { return C.Entry.Telephone.isEmpty() ? QString() : C.Entry.Telephone.first(); }},
      {"SellerFax", [](const TValueContext& C) { return C.Entry.Fax; }},
      {"SellerAddress", [](const TValueContext& C) { return C.Entry.Address; }},
      {"SellerPostalCodeCity",
       [](const TValueContext& C) { return C.Entry.Postalcode + QLatin1Char(' ') + C.Entry.City; }},
      {"SellerCarLabel", [](const TValueContext& C) { return C.Entry.CarLabel; }},
      {"SellerBuild", [](const TValueContext& C) { return VehicleField(C, TReportVehicleField::Build); }},
      {"SellerConstructionYear",
       [](const TValueContext& C) { return VehicleField(C, TReportVehicleField::ConstructionYear); }},
      {"SellerKM", [](const TValueContext& C) { return VehicleField(C, TReportVehicleField::Kilometer); }},
      {"SellerFuel", [](const TValueContext& C) { return VehicleField(C, TReportVehicleField::Fuel); }},
      {"SellerCarType",
       [](const TValueContext& C) {
         // The flag is reached through the row of the ad's class, so an ad of no vehicle type
         // throws here, as it does for the four vehicle fields.
         return C.Entry.*(ReportFieldRow(C.Entry).IsCrashCar) ? QStringLiteral("Dieses Fahrzeug ist ein Unfallfahrzeug.")
                                                              : QString();
       }},
      {"SellerCosts", [](const TValueContext& C) { return FloatToStr(C.Entry.Costs, DefaultFormatSettings()); }},
      {"SellerIsMwSt", [](const TValueContext& C) { return C.Entry.IsMwSt ? QStringLiteral("MwSt. aus.") : QString(); }},
      {"SellerDescription", [](const TValueContext& C) { return C.Entry.Description; }},
      {"SellerElse", [](const TValueContext& C) { return C.Misc; }},
  };
  return Sources;
}

// By exact name: QHash compares case-sensitively.
const QHash<QString, const TFieldSource*>& SourcesByName() {
  // The map stores pointers into the vector of FieldSources. They stay valid because that vector
  // is static and const and therefore does not reallocate.
  static const QHash<QString, const TFieldSource*> Map = [] {
    QHash<QString, const TFieldSource*> M;
    for (const TFieldSource& S : FieldSources()) M.insert(QString::fromLatin1(S.Name), &S);
    return M;
  }();
  return Map;
}

}  // namespace

const QStringList& ReportFieldNames() {
  static const QStringList Names = [] {
    QStringList L;
    for (const TFieldSource& S : FieldSources()) L << QString::fromLatin1(S.Name);
    return L;
  }();
  return Names;
}

QString ReportFieldValue(const QString& AName, const TDataEntry& AEntry, const TProperties& ABuyer,
                         const QString& AMisc, QDate AToday) {
  const TFieldSource* Source = SourcesByName().value(AName);
  // An unknown name gives a null Source. A picture field has a Source but an empty function, and
  // calling that would throw std::bad_function_call.
  if (!Source || !Source->Value) return QString();
  return Source->Value(TValueContext{AEntry, ABuyer, AMisc, AToday});
}

// ---------------------------------------------------------------------------
// Numbers and prices

QString PrefixSellerNumber(const QString& ANumber, TMarketPlaces AMarketplace) {
  return ShownTelephone(ANumber, int(AMarketplace));
}

std::optional<double> ParseReportPrice(const QString& AText, const TFormatSettings& AFS) {
  const QString Text = AText.trimmed();
  // Blank input counts as a price of 0, so a caller can tell it from unreadable text, which gives
  // no value.
  if (Text.isEmpty()) return 0.0;
  // Digits, or groups of three behind one to three digits, then the
  // decimals. No sign and no exponent: nobody types a price that way, and a
  // text that is not plainly a price must not become one.
  const QString D = QRegularExpression::escape(QString(AFS.DecimalSeparator));
  QString Whole = QStringLiteral("[0-9]+");
  // Grouping needs a separator of its own: if it equalled the decimal separator, "1.500" could be
  // read two ways. Without grouping only plain digits with optional decimals pass.
  const bool Groups = !AFS.ThousandSeparator.isNull() && AFS.ThousandSeparator != AFS.DecimalSeparator;
  if (Groups)
    Whole += QStringLiteral("|[0-9]{1,3}(?:%1[0-9]{3})+").arg(QRegularExpression::escape(QString(AFS.ThousandSeparator)));
  // The inner brackets make "^" and "$" apply to both alternatives of Whole. In German form
  // "12.500,50" matches as 12, .500 and ,50, while "1.25" fails because a group needs three
  // digits. "$" would also accept a final line break, but trimmed has removed it.
  const QRegularExpression Price(QStringLiteral("^(?:%1)(?:%2[0-9]+)?$").arg(Whole, D));
  if (!Price.match(Text).hasMatch()) return std::nullopt;
  double Value = 0;
  // Separators may go only after the match, since their positions are what the pattern checks:
  // "12.500,50" becomes "12500,50" and is read as 12500.5.
  const QString Plain = Groups ? QString(Text).remove(AFS.ThousandSeparator) : Text;
  if (!TryStrToFloat(Plain, Value, AFS)) return std::nullopt;
  return Value;
}

QString ReportPriceWarning() {
  return QStringLiteral("Der Preis ist keine gültige Zahl.");
}

QString ReportPrintServiceWarning() {
  return QStringLiteral(
      "Der Druckdienst antwortet nicht. Bitte prüfen Sie den Drucker oder den Druckserver und versuchen Sie es "
      "später noch einmal.");
}

QString ReportTelephoneText(const QStringList& ANumbers) {
  // ReportTelephoneList can undo this only for numbers that contain no comma, semicolon or line
  // break themselves.
  return ANumbers.join(QStringLiteral(", "));
}

QStringList ReportTelephoneList(const QString& AText) {
  // A Windows line end counts as two separators and leaves an empty piece between them, dropped
  // below. "0171 1, ;0172 2" splits into "0171 1", a blank and "0172 2", and yields two numbers;
  // blanks inside a number stay.
  static const QRegularExpression Separators(QStringLiteral("[,;\\r\\n]"));
  QStringList Result;
  for (const QString& Piece : AText.split(Separators)) {
    const QString Number = Piece.trimmed();
    if (!Number.isEmpty()) Result << Number;
  }
  return Result;
}
