/*
 * Supplies the ads, the expected column lists and the expected texts that the vehicle write tests
 * compare with real rows. FillAd loads a record, Add, Update and their siblings pass it to the
 * storage call for its concrete class, and TRawRow reads a stored column back as text.
 * ExpectedText works out the same text from the record, so a test compares two strings. FillAd
 * does not assign the record's ID, so a test sets it from the returned row id before it updates or
 * removes.
 */
#pragma once

// Helpers of the vehicle-row tests: the ad classes with the columns the
// tests expect (written out here, independently of the storage code), fully
// set records, and the per-class overloads reached by vehicle type.

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Schema.h"
#include "TestSupport.h"

#include <QMap>

#include <memory>
#include <vector>

namespace VehicleTest {

// One entry of the expectation table. Name labels the trace output and builds listing ids such as
// "rm-trailer"; the pointers refer to string literals, so copies of the struct stay valid.
struct TAdClass {
  TSearchEntryType Type;
  const char* Name;
  std::vector<const char*> Own;  // type columns between carlabel and lastupdate, insert order
};

// Built on the first call and shared from then on, so the returned reference stays valid. The
// order inside a list counts, because the insert test looks for the whole quoted column list in
// the statement: the big truck has drivingcab before emissionclass, the semi-tractor has them the
// other way round. A column added to an insert has to be entered here at the same place.
inline const std::vector<TAdClass>& AdClasses() {
  static const std::vector<TAdClass> R = {
      {sePKW, "car",
       {"fuel", "build", "offeror", "kilometer", "constructionyear", "power", "color", "gear", "IsMwSt", "IsAP",
        "IsCrashCar", "HasABS", "HasESP", "HasNavigation", "HasElectricWindowLift", "HasAirCondition",
        "HasAluminiumWheels", "HasSunroof", "HasXenon", "HasLeather", "HasAllWheel", "HasEPC"}},
      {seTumbril, "trailer",
       {"offeror", "constructionyear", "axes", "totalweight", "cargo", "IsMwSt", "IsVB", "IsCrashCar", "HasABS",
        "HasEBS", "HasCrane", "HasLiftgate", "HasSuspension", "HasDiscBrake"}},
      {seTruckSmall, "van",
       {"fuel", "build", "offeror", "kilometer", "constructionyear", "power", "color", "gear", "totalweight", "IsMwSt",
        "IsVB", "IsCrashCar", "IsCommunalCar", "HasABS", "HasNavigation", "HasAirCondition", "HasAllWheel", "HasHitch",
        "HasAuxiliaryHeating", "HasSlidingDoor", "HasDivider", "HasCentralLocking"}},
      {seTruckBig, "truck",
       {"fuel", "build", "offeror", "kilometer", "constructionyear", "power", "color", "gear", "drivingcab",
        "emissionclass", "axes", "totalweight", "IsMwSt", "IsAP", "IsVB", "IsCrashCar", "IsCommunalCar", "HasABS",
        "HasNavigation", "HasAirCondition", "HasAllWheel", "HasHitch", "HasAuxiliaryHeating", "HasEBS",
        "HasHydraulics", "HasIntarder", "HasCompressor", "HasCrane", "HasLiftgate", "HasRetarder"}},
      {seTrailer, "semi-trailer",
       {"offeror", "constructionyear", "axes", "totalweight", "cargo", "IsMwSt", "IsVB", "IsCrashCar", "HasABS",
        "HasEBS", "HasSuspension", "HasDiscBrake"}},
      {seTractor, "semi-tractor",
       {"fuel", "build", "offeror", "kilometer", "constructionyear", "power", "color", "gear", "emissionclass",
        "drivingcab", "axes", "IsMwSt", "IsVB", "IsCrashCar", "HasABS", "HasESP", "HasNavigation", "HasAirCondition",
        "HasAllWheel", "HasAuxiliaryHeating", "HasEBS", "HasHydraulics", "HasIntarder", "HasCompressor",
        "HasRetarder", "HasFullCasing"}},
      {seCamper, "caravan",
       {"fuel", "offeror", "kilometer", "constructionyear", "power", "color", "gear", "IsMwSt", "IsAP", "IsVB",
        "IsCrashCar", "HasABS", "HasNavigation", "HasAirCondition", "HasAllWheel", "HasEPC", "HasHitch",
        "HasParticleFilter", "HasSeatHeating", "HasAuxiliaryHeating", "HasTempomat", "HasCentralLock", "HasTV"}},
      {seBike, "motorbike",
       {"fuel", "offeror", "kilometer", "constructionyear", "power", "color", "gear", "ca", "IsMwSt", "IsVB",
        "IsCrashCar", "HasABS", "HasCatalyzer", "HasKickstarter", "HasElectricstarter"}},
  };
  return R;
}

// The insert's columns in order.
inline QStringList InsertColumns(const TAdClass& A) {
  // Twelve common columns come first, then the type's own, then nine closing ones. For the car
  // that makes 12 + 22 + 9 = 43.
  QStringList R;
  for (const char* C : {"IntID", "date", "marketplace", "url", "address", "postalcode", "city", "telephone", "mobile",
                        "description", "costs", "carlabel"})
    R << QString::fromLatin1(C);
  for (const char* C : A.Own) R << QString::fromLatin1(C);
  for (const char* C : {"lastupdate", "IsParked", "IsDeleted", "PicURL", "lat", "lon", "distance", "seid", "haschanged"})
    R << QString::fromLatin1(C);
  return R;
}

// The property a type column holds (where the name differs in more than case).
inline QString PropertyOf(TSearchEntryType AType, const QString& AColumn) {
  // The semi-tractor's property is spelled without the second "r"; the big truck has the same
  // column but the regular property name. Names that differ in case, such as "ca", pass through
  // unchanged and rely on FindDataField to match them.
  if (AColumn == QLatin1String("HasRetarder") && AType == seTractor) return QStringLiteral("HasRetader");
  return AColumn;
}

// The two times differ in day, hour, minute and second, so a swap of date and lastupdate shows in
// the stored text.
const TDateTime AdDate = EncodeDateTime(2024, 3, 15, 14, 30, 0);
const TDateTime AdLastUpdate = EncodeDateTime(2024, 3, 16, 8, 0, 5);

// Every stored field set; Booleans of the field table alternate (starting
// with true), so a column reading the wrong flag shows.
inline void FillAd(TDataEntry& E) {
  E.IntID = QStringLiteral("ad7");
  E.Date = AdDate;
  E.Marketplace = mpAutoDe;
  E.SetURL(QStringLiteral("https://www.example.invalid/ad/7"));
  E.PicURL = QStringLiteral("https://img.example.invalid/7.jpg");
  E.Costs = 12499.5;
  E.CarLabel = QStringLiteral("Marke Ä");
  E.Address = QStringLiteral("Hauptstraße 1");
  E.Postalcode = QStringLiteral("12345");
  E.City = QStringLiteral("Köln");
  E.Country = QStringLiteral("AT");
  E.Telephone = QStringList{QStringLiteral("0301"), QStringLiteral("0302")};
  // Ends up in the mobile column, not in one named after the property.
  E.Fax = QStringLiteral("0170 1");
  E.Description = QStringLiteral("Beschreibung");
  E.Offeror = ofDealer;
  E.Lat = 48.5;
  E.Lon = 11.25;
  E.HasChanged = true;
  E.IsMwSt = true;
  E.IsVB = true;
  E.LastUpdate = AdLastUpdate;
  // IsParked and IsDeleted get opposite values, so a statement that mixes them up fails the
  // comparison.
  E.IsParked = true;
  E.IsDeleted = false;
  E.Distance = 17;
  E.SEID = 5;
  E.Comments = QStringList{QStringLiteral("c1"), QStringLiteral("c2")};
  // 44 in decimal, the text commentflags holds after a comment update.
  E.CommentFlags = 0x2C;
  E.CommentReminder.Enabled = true;
  E.CommentReminder.RemindDateTime = EncodeDateTime(2024, 4, 1, 9, 15, 0);
  E.PriceHistory.Add(13000, EncodeDate(2024, 3, 1));
  E.PriceHistory.Add(12800.5, EncodeDate(2024, 3, 8));
  // N counts the fields of all types while Flag turns over at Booleans alone. If the third field
  // is a string named Fuel it gets "Fuel-3", and if it is an integer it gets 3 + 3 = 6, so a value
  // read from the wrong field of these types is noticed.
  bool Flag = true;
  int N = 0;
  for (const TDataFieldDesc& F : E.FieldDescs()) {
    ++N;
    // F.Member is a variant of member pointers, and the visitor picks the assignment by the type
    // of the member it points to. A member type without a branch here would compile and simply
    // keep its old value.
    std::visit(
        [&](auto M) {
          using TV = std::decay_t<decltype(E.*M)>;
          if constexpr (std::is_same_v<TV, QString>) E.*M = QStringLiteral("%1-%2").arg(QLatin1String(F.Name)).arg(N);
          if constexpr (std::is_same_v<TV, bool>) {
            E.*M = Flag;
            Flag = !Flag;
          }
          if constexpr (std::is_same_v<TV, qint32>) E.*M = 3 + N;
          // All doubles share this value; its fraction makes the decimal separator visible in the
          // stored text.
          if constexpr (std::is_same_v<TV, double>) E.*M = 1598.5;
        },
        F.Member);
  }
}

// The text a column must hold after a write of E (as CAST(column AS TEXT)).
inline QString ExpectedText(TSearchEntryType AType, const QString& C, TDataEntry& E) {
  // The common columns are answered first, by exact spelling; a name that matches none of them is
  // looked up in the record's field table below. The listing id is trimmed because the insert
  // stores " 42 " as "42".
  if (C == QLatin1String("IntID")) return E.IntID.trimmed();
  if (C == QLatin1String("date")) return DateTimeToSQLStr(E.Date);
  if (C == QLatin1String("lastupdate")) return DateTimeToSQLStr(E.LastUpdate);
  if (C == QLatin1String("marketplace")) return QString::number(int(E.Marketplace));
  if (C == QLatin1String("url")) return E.URL();
  if (C == QLatin1String("address")) return E.Address;
  if (C == QLatin1String("postalcode")) return E.Postalcode;
  if (C == QLatin1String("city")) return E.City;
  if (C == QLatin1String("country")) return E.Country;
  // Each number is followed by a line break, the last one too: "0301" and "0302" give
  // "0301\n0302\n". An empty list gives an empty text, not a lone line break.
  if (C == QLatin1String("telephone")) return E.Telephone.isEmpty() ? QString() : E.Telephone.join(QLatin1Char('\n')) + QLatin1Char('\n');
  if (C == QLatin1String("comments")) return E.Comments.isEmpty() ? QString() : E.Comments.join(QLatin1Char('\n')) + QLatin1Char('\n');
  if (C == QLatin1String("mobile")) return E.Fax;
  if (C == QLatin1String("description")) return E.Description;
  // Money is stored with the German decimal comma whatever the default locale is, so 12499.5 is
  // expected as "12499,5".
  if (C == QLatin1String("costs")) return FloatToStr(E.Costs, GermanFormatSettings);
  if (C == QLatin1String("carlabel")) return E.CarLabel;
  if (C == QLatin1String("offeror")) return QString::number(int(E.Offeror));
  if (C == QLatin1String("IsMwSt")) return E.IsMwSt ? QStringLiteral("1") : QStringLiteral("0");
  if (C == QLatin1String("IsVB")) return E.IsVB ? QStringLiteral("1") : QStringLiteral("0");
  if (C == QLatin1String("IsParked")) return E.IsParked ? QStringLiteral("1") : QStringLiteral("0");
  if (C == QLatin1String("IsDeleted")) return E.IsDeleted ? QStringLiteral("1") : QStringLiteral("0");
  if (C == QLatin1String("haschanged")) return E.HasChanged ? QStringLiteral("1") : QStringLiteral("0");
  if (C == QLatin1String("PicURL")) return E.PicURL;
  // QString::number ignores the locale and writes a point, so 48.5 stays "48.5". It gives six
  // significant digits by default, so test coordinates must fit into those.
  if (C == QLatin1String("lat")) return QString::number(E.Lat);
  if (C == QLatin1String("lon")) return QString::number(E.Lon);
  if (C == QLatin1String("distance")) return QString::number(E.Distance);
  if (C == QLatin1String("seid")) return QString::number(E.SEID);
  if (C == QLatin1String("commentflags")) return QString::number(E.CommentFlags);
  if (C == QLatin1String("pricehistory")) return E.PriceHistory.AsStr();
  if (C == QLatin1String("cmtreminder")) return E.CommentReminder.AsStr();
  const TDataFieldDesc* F = FindDataField(E, PropertyOf(AType, C));
  // This text matches no stored value, so the comparison fails and names the column that has no
  // property.
  if (!F) return QStringLiteral("<no property for %1>").arg(C);
  return std::visit(
      [&](auto M) -> QString {
        using TV = std::decay_t<decltype(E.*M)>;
        if constexpr (std::is_same_v<TV, QString>) return E.*M;
        if constexpr (std::is_same_v<TV, bool>) return E.*M ? QStringLiteral("1") : QStringLiteral("0");
        if constexpr (std::is_same_v<TV, qint32>) return QString::number(E.*M);
        if constexpr (std::is_same_v<TV, double>) return FloatToStr(E.*M, GermanFormatSettings);
      },
      F->Member);
}

// The typed operation of the record's class, reached by its vehicle type.
template <typename F>
bool ForAdClass(TDataEntry& AEntry, F&& ACall) {
  // The storage operations need the concrete class at compile time, but the tests hold a
  // TDataEntry. The generic lambda is instantiated per vehicle class and casts the record to the
  // one its type stands for. The type check comes first, so a record that is no vehicle answers
  // false without ACall being run.
  const TSearchEntryType Type = AEntry.AsSearchEntryType();
  if (!IsVehicleType(Type)) return false;
  return VisitVehicleType(Type, [&](auto ATraits) -> bool { return ACall(*As<typename decltype(ATraits)::TData>(&AEntry)); });
}

inline bool Add(TDBHandling& H, TDataEntry& E, int& Id) { return ForAdClass(E, [&](auto& X) { return H.AddDataEntry(X, Id); }); }
inline bool AddOrUpdate(TDBHandling& H, TDataEntry& E, int& Id) {
  return ForAdClass(E, [&](auto& X) { return H.AddOrUpdateEntry(X, Id); });
}
inline bool Update(TDBHandling& H, TDataEntry& E, bool APicture) {
  return ForAdClass(E, [&](auto& X) { return H.UpdateDataEntry(X, APicture); });
}
inline bool UpdateComment(TDBHandling& H, TDataEntry& E) {
  return ForAdClass(E, [&](auto& X) { return H.UpdateDataEntryComment(X); });
}
inline bool Remove(TDBHandling& H, TDataEntry& E) { return ForAdClass(E, [&](auto& X) { return H.RemoveDataEntry(X); }); }

// Raw access to one row.
class TRawRow {
public:
  // Keeps a reference to the database, so the object must not outlive the connection. It holds no
  // row data: each Text call queries again and sees later updates.
  TRawRow(TLiteDB& ADB, const QString& ATable, int AId) : FDB(ADB), FTable(ATable), FId(AId) {}
  // What SQLite stored, as text; "<NULL>" for NULL, "<no row>" without a row.
  // With AColumnName false, AExpr is an SQL expression of the test's own.
  QString Text(const QString& AExpr, bool AColumnName = true) const {
    TResultSet R;
    const QString Value = AColumnName ? QStringLiteral("CAST(\"%1\" AS TEXT)").arg(AExpr) : AExpr;
    if (!FDB.GetResult(QStringLiteral("SELECT %1 AS v FROM \"%2\" WHERE id = ?").arg(Value, FTable), R,
                       {FId}))
      return QStringLiteral("<error %1>").arg(FDB.LastError());
    // The row count has to be tested before field 0 is read. Separate marker texts let a test tell
    // a missing row from a NULL, and a NULL from an empty string, which comes back as an empty
    // text.
    if (R.RowCount() == 0) return QStringLiteral("<no row>");
    return R.FieldIsNull(0) ? QStringLiteral("<NULL>") : R.FieldAsString(0);
  }

private:
  TLiteDB& FDB;
  QString FTable;
  int FId;
};

}  // namespace VehicleTest
