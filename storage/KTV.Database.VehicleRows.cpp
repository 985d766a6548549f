/*
 * Describes each vehicle table as one ordered list of columns and derives from it the statements,
 * the bound values and the reading of rows. TableDescs holds what differs between the types, and
 * Build joins that with the common columns and the schema; Table hands out the finished result.
 * Each column carries bits for the operations that write it and the readers that fetch it, and the
 * functions below filter the same list by those bits. Since names and values come from the same
 * walk, placeholders and parameters stay aligned. Reading goes from SelectList through
 * ColumnIndexes to ReadRow.
 */
#include "storage/KTV.Database.VehicleRows.h"

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Schema.h"
#include "core/KTV.Defines.Data.Helper.h"

#include <array>
#include <mutex>

namespace VehicleRows {

namespace {

// A type column: its name and, where it differs in more than letter case,
// the property it holds.
struct TOwnColumn {
  const char* Column;
  // Null means that the property is looked up under the column's own name. The tractor's
  // "HasRetarder" needs an entry because its property is spelled "HasRetader".
  const char* Property = nullptr;
};

// What sets one vehicle table apart from the others. The rows in TableDescs fill these fields by
// position, so a new field belongs at the end or every row has to be adapted.
struct TTableDesc {
  TSearchEntryType Type;
  std::vector<TOwnColumn> Own;        // between carlabel and lastupdate, insert order
  TForm CarLabelUpdate;               // how the full update writes carlabel
  // The insert writes seid for every type; this flag only adds it to the full update.
  bool UpdateWritesSEID;
  // The insert leaves country out for every type, so without this flag the column is only read.
  bool UpdateWritesCountry;
  std::vector<TOwnColumn> UpdateOnly; // written by the full update only
  bool RemoveKeepsOwnDeletedFlag;
  // Consulted only for types other than sePKW; Build lets all four car readers fetch the country.
  bool ParkingListReadsCountry;
};

// Each name serves as column name and as property name, so it has to match both.
const char* const CarFlags[] = {"IsMwSt", "IsAP", "IsCrashCar", "HasABS", "HasESP", "HasNavigation",
                                "HasElectricWindowLift", "HasAirCondition", "HasAluminiumWheels", "HasSunroof",
                                "HasXenon", "HasLeather", "HasAllWheel", "HasEPC"};

std::vector<TOwnColumn> CarOwn() {
  std::vector<TOwnColumn> R = {{"fuel"}, {"build"}, {"offeror"}, {"kilometer"}, {"constructionyear"},
                               {"power"}, {"color"}, {"gear"}};
  // Only the column name is given, so Property stays null.
  for (const char* F : CarFlags) R.push_back({F});
  return R;
}

const std::vector<TTableDesc>& TableDescs() {
  // After the own columns each row gives the carlabel form, the seid and country switches, the
  // update-only columns, the deleted-flag switch and the country switch of the parking list. Only
  // sePKW sets the first two switches and has update-only columns.
  static const std::vector<TTableDesc> S = {
      {sePKW, CarOwn(), TForm::TextNoApostrophes, true, true,
       {{"emissionclass", "EmissionClass"}, {"doors", "Doors"}, {"cubiccapacity", "CubicCapacity"}}, true, true},
      {seTumbril,
       {{"offeror"}, {"constructionyear"}, {"axes"}, {"totalweight"}, {"cargo"}, {"IsMwSt"}, {"IsVB"},
        {"IsCrashCar"}, {"HasABS"}, {"HasEBS"}, {"HasCrane"}, {"HasLiftgate"}, {"HasSuspension"}, {"HasDiscBrake"}},
       TForm::CleanedText, false, false, {}, false, true},
      {seTruckSmall,
       {{"fuel"}, {"build"}, {"offeror"}, {"kilometer"}, {"constructionyear"}, {"power"}, {"color"}, {"gear"},
        {"totalweight"}, {"IsMwSt"}, {"IsVB"}, {"IsCrashCar"}, {"IsCommunalCar"}, {"HasABS"}, {"HasNavigation"},
        {"HasAirCondition"}, {"HasAllWheel"}, {"HasHitch"}, {"HasAuxiliaryHeating"}, {"HasSlidingDoor"},
        {"HasDivider"}, {"HasCentralLocking"}},
       TForm::CleanedText, false, false, {}, false, true},
      {seTruckBig,
       {{"fuel"}, {"build"}, {"offeror"}, {"kilometer"}, {"constructionyear"}, {"power"}, {"color"}, {"gear"},
        {"drivingcab", "DrivingCab"}, {"emissionclass", "EmissionClass"}, {"axes"}, {"totalweight"}, {"IsMwSt"},
        {"IsAP"}, {"IsVB"}, {"IsCrashCar"}, {"IsCommunalCar"}, {"HasABS"}, {"HasNavigation"}, {"HasAirCondition"},
        {"HasAllWheel"}, {"HasHitch"}, {"HasAuxiliaryHeating"}, {"HasEBS"}, {"HasHydraulics"}, {"HasIntarder"},
        {"HasCompressor"}, {"HasCrane"}, {"HasLiftgate"}, {"HasRetarder"}},
       TForm::CleanedText, false, false, {}, false, true},
      {seTrailer,
       {{"offeror"}, {"constructionyear"}, {"axes"}, {"totalweight"}, {"cargo"}, {"IsMwSt"}, {"IsVB"},
        {"IsCrashCar"}, {"HasABS"}, {"HasEBS"}, {"HasSuspension"}, {"HasDiscBrake"}},
       TForm::CleanedText, false, false, {}, false, true},
      {seTractor,
       {{"fuel"}, {"build"}, {"offeror"}, {"kilometer"}, {"constructionyear"}, {"power"}, {"color"}, {"gear"},
        {"emissionclass", "EmissionClass"}, {"drivingcab", "DrivingCab"}, {"axes"}, {"IsMwSt"}, {"IsVB"},
        {"IsCrashCar"}, {"HasABS"}, {"HasESP"}, {"HasNavigation"}, {"HasAirCondition"}, {"HasAllWheel"},
        {"HasAuxiliaryHeating"}, {"HasEBS"}, {"HasHydraulics"}, {"HasIntarder"}, {"HasCompressor"},
        {"HasRetarder", "HasRetader"}, {"HasFullCasing"}},
       TForm::Text, false, false, {}, false, false},
      {seCamper,
       {{"fuel"}, {"offeror"}, {"kilometer"}, {"constructionyear"}, {"power"}, {"color"}, {"gear"}, {"IsMwSt"},
        {"IsAP"}, {"IsVB"}, {"IsCrashCar"}, {"HasABS"}, {"HasNavigation"}, {"HasAirCondition"}, {"HasAllWheel"},
        {"HasEPC"}, {"HasHitch"}, {"HasParticleFilter"}, {"HasSeatHeating"}, {"HasAuxiliaryHeating"},
        {"HasTempomat"}, {"HasCentralLock"}, {"HasTV"}},
       TForm::CleanedText, false, false, {}, false, false},
      {seBike,
       {{"fuel"}, {"offeror"}, {"kilometer"}, {"constructionyear"}, {"power"}, {"color"}, {"gear"}, {"ca", "CA"},
        {"IsMwSt"}, {"IsVB"}, {"IsCrashCar"}, {"HasABS"}, {"HasCatalyzer"}, {"HasKickstarter", "HasKickStarter"},
        {"HasElectricstarter", "HasElectricStarter"}},
       TForm::CleanedText, false, false, {}, false, false},
  };
  return S;
}

// Ties a column name to a field of the common base class and to the form in which its value is
// written.
struct TBaseColumn {
  const char* Column;
  TBaseField Field;
  TForm Form;
};

// These names are compared with exact letter case and win over the class's own field table, so
// "offeror" or "IsMwSt" in an own-column list still goes to the base field. The "mobile" column is
// held in the Fax field.
const TBaseColumn BaseColumns[] = {
    {"id", TBaseField::ID, TForm::Integer},
    {"IntID", TBaseField::IntID, TForm::Text},
    {"date", TBaseField::Date, TForm::DateTime},
    {"picture", TBaseField::Picture, TForm::Picture},
    {"marketplace", TBaseField::Marketplace, TForm::MarketplaceCode},
    {"url", TBaseField::URL, TForm::Text},
    {"address", TBaseField::Address, TForm::Text},
    {"postalcode", TBaseField::Postalcode, TForm::Text},
    {"country", TBaseField::Country, TForm::Text},
    {"city", TBaseField::City, TForm::Text},
    {"telephone", TBaseField::Telephone, TForm::Lines},
    {"mobile", TBaseField::Fax, TForm::Text},
    {"description", TBaseField::Description, TForm::Text},
    {"costs", TBaseField::Costs, TForm::Money},
    {"carlabel", TBaseField::CarLabel, TForm::Text},
    {"offeror", TBaseField::Offeror, TForm::Offeror},
    {"IsMwSt", TBaseField::IsMwSt, TForm::Flag},
    {"IsVB", TBaseField::IsVB, TForm::Flag},
    {"lastupdate", TBaseField::LastUpdate, TForm::DateTime},
    {"IsParked", TBaseField::IsParked, TForm::Flag},
    {"IsDeleted", TBaseField::IsDeleted, TForm::Flag},
    {"PicURL", TBaseField::PicURL, TForm::Text},
    {"lat", TBaseField::Lat, TForm::Coordinate},
    {"lon", TBaseField::Lon, TForm::Coordinate},
    {"distance", TBaseField::Distance, TForm::Integer},
    {"seid", TBaseField::SEID, TForm::Integer},
    {"comments", TBaseField::Comments, TForm::Lines},
    {"commentflags", TBaseField::CommentFlags, TForm::Integer},
    {"haschanged", TBaseField::HasChanged, TForm::Flag},
    {"pricehistory", TBaseField::PriceHistory, TForm::History},
    {"cmtreminder", TBaseField::CommentReminder, TForm::Reminder},
};

// The column's source and read form: a base field, else the class's field
// table (by property name, letter case ignored).
TVehicleColumn Resolve(const QString& AColumn, const char* AProperty, const TDataEntry& AProto) {
  TVehicleColumn C;
  C.Name = AColumn;
  for (const TBaseColumn& B : BaseColumns)
    if (AColumn == QLatin1String(B.Column)) {
      C.Base = B.Field;
      C.Form = B.Form;
      return C;
    }
  const QString Property = AProperty ? QString::fromLatin1(AProperty) : AColumn;
  // The prototype only tells which class's field table to search; none of its values are used.
  C.Field = FindDataField(AProto, Property);
  if (C.Field) {
    // The case numbers are positions in the member variant: text, flag, whole number, money.
    // Reordering that variant would give columns the wrong form.
    switch (C.Field->Member.index()) {
      case 0: C.Form = TForm::Text; break;
      case 1: C.Form = TForm::Flag; break;
      case 2: C.Form = TForm::IntegerText; break;
      case 3: C.Form = TForm::Money; break;
    }
  }
  return C;
}

// The order of the Add calls becomes the order of the columns in the statements. The readers are
// assigned last, when the list is complete.
TVehicleTable Build(const TTableDesc& S) {
  TVehicleTable T;
  T.Type = S.Type;
  T.Table = DBSchema::DataTableName(S.Type);
  T.RemoveKeepsOwnDeletedFlag = S.RemoveKeepsOwnDeletedFlag;
  const std::unique_ptr<TDataEntry> Proto = NewDataEntry(S.Type);
  const bool IsCar = S.Type == sePKW;

  // Appends without looking for duplicates, so a name listed both here and in a type's own columns
  // would appear twice in a statement. TForm::None as update form means that the update writes the
  // same form as the insert.
  auto Add = [&](const char* AColumn, const char* AProperty, uint8_t AWrites, TForm AUpdateForm = TForm::None) {
    TVehicleColumn C = Resolve(QString::fromLatin1(AColumn), AProperty, *Proto);
    C.Writes = AWrites;
    C.UpdateForm = AUpdateForm == TForm::None ? C.Form : AUpdateForm;
    T.Columns.push_back(std::move(C));
  };
  const uint8_t IU = woInsert | woUpdate;
  for (const char* N : {"IntID", "date", "marketplace", "url", "address", "postalcode", "city", "telephone", "mobile"})
    Add(N, nullptr, IU);
  // The insert stores the description as held, because it uses the column's own form; only the
  // full update sends it through CleanText. The carlabel below is split in the same way, with the
  // form set for each type.
  Add("description", nullptr, IU, TForm::CleanedText);
  Add("costs", nullptr, IU);
  Add("carlabel", nullptr, IU, S.CarLabelUpdate);
  for (const TOwnColumn& O : S.Own) Add(O.Column, O.Property, IU);
  for (const char* N : {"lastupdate", "IsParked", "IsDeleted", "PicURL", "lat", "lon", "distance"}) Add(N, nullptr, IU);
  // For sePKW the bits are woInsert and woUpdate. For the other types only woInsert remains, so a
  // full update leaves the stored seid alone.
  Add("seid", nullptr, uint8_t(woInsert | (S.UpdateWritesSEID ? woUpdate : 0)));
  // Set at insert only: a full update does not touch the stored flag.
  Add("haschanged", nullptr, woInsert);
  // Left out of the insert, so a new row starts with the column's default.
  Add("pricehistory", nullptr, woUpdate);
  Add("country", nullptr, S.UpdateWritesCountry ? woUpdate : 0);
  for (const TOwnColumn& O : S.UpdateOnly) Add(O.Column, O.Property, woUpdate);
  // These have a write operation of their own, so saving a comment leaves the rest of the row
  // alone, and a full update leaves the comments alone.
  for (const char* N : {"comments", "commentflags", "cmtreminder"}) Add(N, nullptr, woComment);
  // No statement sets the id; the update uses it in its WHERE clause. It is listed here so that it
  // can be read.
  Add("id", nullptr, 0);
  Add("picture", nullptr, 0);
  // Columns of the table that nothing writes (a van's IsAP) are still read.
  if (const DBSchema::TTableDef* Def = DBSchema::FindTable(T.Table))
    for (const DBSchema::TColumnDef& D : Def->Columns)
      if (!FindColumn(T, D.Name)) {
        // The named byte array keeps the characters alive while Add uses the pointer into them.
        const QByteArray Name = D.Name.toLatin1();
        Add(Name.constData(), nullptr, 0);
      }

  // Readers.
  for (TVehicleColumn& C : T.Columns) {
    const QString& N = C.Name;
    if (IsCar) {
      // These three are left out of roDataEntries, so code that reads with it must not expect them
      // to be filled.
      if (N == QLatin1String("seid") || N == QLatin1String("comments") || N == QLatin1String("commentflags"))
        C.Reads = roParkingList | roParkingEntry | roDataEntry;
      else if (N == QLatin1String("haschanged"))
        C.Reads = roDataEntry;
      else if (N == QLatin1String("pricehistory") || N == QLatin1String("cmtreminder"))
        C.Reads = roParkingList | roParkingEntry;
      else
        C.Reads = roParkingList | roParkingEntry | roDataEntry | roDataEntries;
    } else {
      // Types other than sePKW get bits for two readers only, roParkingList and roDataEntry. For
      // seBike, "haschanged" goes to roDataEntry, "pricehistory" to roParkingList, and "country"
      // to neither; for seTumbril, "country" goes to roParkingList.
      const bool Country = N == QLatin1String("country");
      if (N != QLatin1String("haschanged") && (!Country || S.ParkingListReadsCountry)) C.Reads |= roParkingList;
      if (!Country && N != QLatin1String("pricehistory") && N != QLatin1String("cmtreminder")) C.Reads |= roDataEntry;
    }
  }
  return T;
}

QString Quoted(const QString& AName) {
  return QLatin1Char('"') + AName + QLatin1Char('"');
}

// Only two forms change the text. TextNoApostrophes drops every apostrophe, so "Cee'd" is written
// as "Ceed"; all forms not named here return the value as it is.
QString TextIn(const QString& AValue, TForm AForm) {
  switch (AForm) {
    case TForm::CleanedText: return TDBHandling::CleanText(AValue);
    case TForm::TextNoApostrophes: {
      QString S = AValue;
      return S.remove(QLatin1Char('\''));
    }
    default: return AValue;
  }
}

QString FlagText(bool AValue) {
  return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

// Uses the same format settings as MoneyValue, so that a written amount can be read back.
QString MoneyText(double AValue) {
  return FloatToStr(AValue, GermanFormatSettings);
}

// Strict German decimal; 0 when empty or no number.
double MoneyValue(const QString& AText) {
  double V = 0;
  return TryStrToFloat(AText, V, GermanFormatSettings) ? V : 0;
}

// Empty text and text that is no number give 0, so a reader cannot tell them from a stored 0.
int WholeNumber(const QString& AText) {
  int V = 0;
  return TryDecimalToInt(AText, V) ? V : 0;
}

}  // namespace

// All tables are built together on the first call, guarded against several threads asking at once.
// The pointer stays valid, since the array is static and is not changed afterwards.
const TVehicleTable* Table(TSearchEntryType AType) {
  static std::once_flag Once;
  static std::array<TVehicleTable, SearchEntryTypeCount> Tables;
  std::call_once(Once, [] {
    for (const TTableDesc& S : TableDescs()) Tables[S.Type] = Build(S);
  });
  // A type without a row in TableDescs leaves its slot with an empty table name and gives null, as
  // does a type outside the array. Callers have to check for that.
  if (size_t(AType) >= Tables.size() || Tables[AType].Table.isEmpty()) return nullptr;
  return &Tables[AType];
}

// Ignores letter case, as SQLite does for column names, and returns the first match. The pointer
// leads into ATable's list, so it must not be kept across a change of that list.
const TVehicleColumn* FindColumn(const TVehicleTable& ATable, const QString& AName) {
  for (const TVehicleColumn& C : ATable.Columns)
    if (C.Name.compare(AName, Qt::CaseInsensitive) == 0) return &C;
  return nullptr;
}

// Gives the text bound for a column. The class field is tried first and the base field only when
// there is none. AForm affects text values alone; flags, numbers, dates and money have one fixed
// form each.
QString ValueText(const TVehicleColumn& AColumn, TForm AForm, TDataEntry& E) {
  if (AColumn.Field) {
    return std::visit(
        [&](auto M) -> QString {
          // TV is the member's bare type, without const and reference. The constexpr tests compile
          // just the matching return for each alternative, so a new type in the variant needs a
          // line here and one in ReadRow.
          const auto& V = E.*M;
          using TV = std::decay_t<decltype(V)>;
          if constexpr (std::is_same_v<TV, QString>) return TextIn(V, AForm);
          if constexpr (std::is_same_v<TV, bool>) return FlagText(V);
          if constexpr (std::is_same_v<TV, qint32>) return QString::number(V);
          if constexpr (std::is_same_v<TV, double>) return MoneyText(V);
        },
        AColumn.Field->Member);
  }
  switch (AColumn.Base) {
    case TBaseField::ID: return QString::number(E.ID);
    // The id is trimmed on writing, so that a look-up with a trimmed id finds the row. ReadRow
    // takes the stored text as it is.
    case TBaseField::IntID: return Trim(E.IntID);
    case TBaseField::Date: return DateTimeToSQLStr(E.Date);
    // Nothing is bound for the picture: Build gives it no write bit, so it does not reach a
    // statement through this path.
    case TBaseField::Picture: return QString();
    case TBaseField::Marketplace: return QString::number(int(E.Marketplace));
    case TBaseField::URL: return E.URL();
    case TBaseField::Address: return TextIn(E.Address, AForm);
    case TBaseField::Postalcode: return TextIn(E.Postalcode, AForm);
    case TBaseField::Country: return TextIn(E.Country, AForm);
    case TBaseField::City: return TextIn(E.City, AForm);
    case TBaseField::Telephone: return GetLinesText(E.Telephone);
    case TBaseField::Fax: return TextIn(E.Fax, AForm);
    case TBaseField::Description: return TextIn(E.Description, AForm);
    case TBaseField::Costs: return MoneyText(E.Costs);
    case TBaseField::CarLabel: return TextIn(E.CarLabel, AForm);
    case TBaseField::Offeror: return QString::number(int(E.Offeror));
    case TBaseField::IsMwSt: return FlagText(E.IsMwSt);
    case TBaseField::IsVB: return FlagText(E.IsVB);
    case TBaseField::LastUpdate: return DateTimeToSQLStr(E.LastUpdate);
    case TBaseField::IsParked: return FlagText(E.IsParked);
    case TBaseField::IsDeleted: return FlagText(E.IsDeleted);
    case TBaseField::PicURL: return TextIn(E.PicURL, AForm);
    case TBaseField::Lat: return TDBHandling::FloatToSQL(E.Lat);
    case TBaseField::Lon: return TDBHandling::FloatToSQL(E.Lon);
    case TBaseField::Distance: return QString::number(E.Distance);
    case TBaseField::SEID: return QString::number(E.SEID);
    case TBaseField::Comments: return GetLinesText(E.Comments);
    case TBaseField::CommentFlags: return QString::number(int(E.CommentFlags));
    case TBaseField::HasChanged: return FlagText(E.HasChanged);
    case TBaseField::PriceHistory: return E.PriceHistory.AsStr();
    case TBaseField::CommentReminder: return E.CommentReminder.AsStr();
    case TBaseField::None: break;
  }
  return QString();
}

// Expects a table from Table(), whose list has insert columns; there is no special case for an
// empty list. The placeholders follow the column order that InsertParams uses.
QString InsertSQL(const TVehicleTable& ATable) {
  QStringList Names, Marks;
  for (const TVehicleColumn& C : ATable.Columns)
    if (C.Writes & woInsert) {
      Names << Quoted(C.Name);
      Marks << QStringLiteral("?");
    }
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(Quoted(ATable.Table), Names.join(QStringLiteral(", ")), Marks.join(QStringLiteral(", ")));
}

// Binds every value as text in the column's own form, not in the form of the update.
TSQLParams InsertParams(const TVehicleTable& ATable, TDataEntry& AEntry) {
  TSQLParams P;
  for (const TVehicleColumn& C : ATable.Columns)
    if (C.Writes & woInsert) P.emplace_back(ValueText(C, C.Form, AEntry));
  return P;
}

// AOp picks the columns: woUpdate gives the full update, woComment sets just the comment columns
// and the reminder. The statement ends with a "?" for the id.
QString UpdateSQL(const TVehicleTable& ATable, TWriteOp AOp) {
  QStringList Sets;
  for (const TVehicleColumn& C : ATable.Columns)
    if (C.Writes & AOp) Sets << Quoted(C.Name) + QStringLiteral(" = ?");
  return QStringLiteral("UPDATE %1 SET %2 WHERE \"id\" = ?").arg(Quoted(ATable.Table), Sets.join(QStringLiteral(", ")));
}

TSQLParams UpdateParams(const TVehicleTable& ATable, TWriteOp AOp, TDataEntry& AEntry) {
  TSQLParams P;
  // Only the full update uses UpdateForm. The comparison is for equality, so AOp has to be a
  // single operation and not a combination of bits.
  for (const TVehicleColumn& C : ATable.Columns)
    if (C.Writes & AOp) P.emplace_back(ValueText(C, AOp == woUpdate ? C.UpdateForm : C.Form, AEntry));
  // Last, because the "?" of the WHERE clause comes after those of the SET list. It is the one
  // value bound as an integer.
  P.emplace_back(int(AEntry.ID));
  return P;
}

// Returns only the names, and the caller adds SELECT and FROM. A reader that Build gives to no
// column of the table yields an empty text, for example roDataEntries with seBike.
QString SelectList(const TVehicleTable& ATable, TReadOp AReader) {
  QStringList Names;
  for (const TVehicleColumn& C : ATable.Columns)
    if (C.Reads & AReader) Names << Quoted(C.Name);
  return Names.join(QStringLiteral(", "));
}

template <typename TRow>
std::vector<int> ColumnIndexes(const TVehicleTable& ATable, TReadOp AReader, const TRow& AResult) {
  // One slot for each column of the table, not of the result: -1 marks a column that this reader
  // skips or that the result lacks. ReadRow tells the two cases apart by the read bits.
  std::vector<int> Idx(ATable.Columns.size(), -1);
  const QStringList& Names = AResult.FieldNames();
  for (size_t K = 0; K < ATable.Columns.size(); ++K) {
    if (!(ATable.Columns[K].Reads & AReader)) continue;
    // The search goes by name, so the result may list its columns in any order and hold extra
    // ones. If a name occurs twice, the first one counts.
    for (int I = 0; I < Names.size(); ++I)
      if (Names.at(I).compare(ATable.Columns[K].Name, Qt::CaseInsensitive) == 0) {
        Idx[K] = I;
        break;
      }
  }
  return Idx;
}

// Looks up the indexes again for each row. A loop over many rows should call ColumnIndexes once
// and use the other overload.
template <typename TRow>
void ReadRow(const TVehicleTable& ATable, TReadOp AReader, const TRow& R, TDataEntry& E, TDateTime ANow) {
  ReadRow(ATable, AReader, R, E, ColumnIndexes(ATable, AReader, R), ANow);
}

// AIndexes must come from ColumnIndexes with the same table, reader and result layout, because
// slot K belongs to column K. Columns that this reader does not fetch leave their fields in E
// untouched.
template <typename TRow>
void ReadRow(const TVehicleTable& ATable, TReadOp AReader, const TRow& R, TDataEntry& E,
             const std::vector<int>& AIndexes, TDateTime ANow) {
  for (size_t K = 0; K < ATable.Columns.size(); ++K) {
    const TVehicleColumn& C = ATable.Columns[K];
    if (!(C.Reads & AReader)) continue;
    const int I = K < AIndexes.size() ? AIndexes[K] : -1;
    // A missing column is an error only if this reader needs it. Fields of earlier columns are
    // already filled when this throws, so E should not be used afterwards.
    if (I < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(C.Name));
    if (C.Field) {
      std::visit(
          [&](auto M) {
            auto& V = E.*M;
            using TV = std::decay_t<decltype(V)>;
            if constexpr (std::is_same_v<TV, QString>) V = R.FieldAsString(I);
            if constexpr (std::is_same_v<TV, bool>) V = R.FieldAsSQLBool(I);
            // Numbers are parsed from the text view without a string copy; NULL or unreadable text
            // must not stop the row, so it falls back to 0.
            if constexpr (std::is_same_v<TV, qint32>) V = WholeNumber(R.FieldAsTextView(I));
            if constexpr (std::is_same_v<TV, double>) V = MoneyValue(R.FieldAsTextView(I));
          },
          C.Field->Member);
      continue;
    }
    switch (C.Base) {
      case TBaseField::ID: E.ID = R.FieldAsInteger(I); break;
      case TBaseField::IntID: E.IntID = R.FieldAsString(I); break;
      case TBaseField::Date: E.Date = R.FieldAsDateTime(I); break;
      case TBaseField::Picture:
        // Without a stored picture the record keeps the one it has.
        if (!R.FieldIsNull(I)) E.Picture()->CopyFrom(*R.FieldAsBlob(I));
        break;
      case TBaseField::Marketplace: {
        const int V = R.FieldAsInteger(I);  // -1 for NULL
        // Only codes 1 to 6 and 10 to 17 are cast. For NULL, 0, or 7 to 9 the record keeps its
        // marketplace, so an entry that is used again shows its former value.
        if ((V >= 1 && V <= 6) || (V >= 10 && V <= 17)) E.Marketplace = TMarketPlaces(V);
        break;
      }
      case TBaseField::URL: E.SetURL(R.FieldAsString(I)); break;
      case TBaseField::Address: E.Address = R.FieldAsString(I); break;
      case TBaseField::Postalcode: E.Postalcode = R.FieldAsString(I); break;
      case TBaseField::Country: E.Country = R.FieldAsString(I); break;
      case TBaseField::City: E.City = R.FieldAsString(I); break;
      case TBaseField::Telephone: E.Telephone = R.FieldAsLines(I); break;
      case TBaseField::Fax: E.Fax = R.FieldAsString(I); break;
      case TBaseField::Description: E.Description = R.FieldAsString(I); break;
      case TBaseField::Costs: E.Costs = MoneyValue(R.FieldAsTextView(I)); break;
      case TBaseField::CarLabel: E.CarLabel = R.FieldAsString(I); break;
      case TBaseField::Offeror: {
        const int V = R.FieldAsInteger(I);  // -1 for NULL
        // Unlike the marketplace, an invalid value here resets the field: NULL (-1) or 3 gives
        // ofAll.
        E.Offeror = V >= 0 && V <= 2 ? TOfferors(V) : ofAll;
        break;
      }
      case TBaseField::IsMwSt: E.IsMwSt = R.FieldAsSQLBool(I); break;
      case TBaseField::IsVB: E.IsVB = R.FieldAsSQLBool(I); break;
      case TBaseField::LastUpdate: {
        const TDateTime D = R.FieldAsDateTime(I);
        // Only the parking list passes the date through ValidateDate with ANow. The other readers
        // take the stored date as it is and make no use of ANow.
        E.LastUpdate = AReader == roParkingList ? TDBHandling::ValidateDate(D, ANow) : D;
        break;
      }
      case TBaseField::IsParked: E.IsParked = R.FieldAsSQLBool(I); break;
      case TBaseField::IsDeleted: E.IsDeleted = R.FieldAsSQLBool(I); break;
      case TBaseField::PicURL: E.PicURL = R.FieldAsString(I); break;
      case TBaseField::Lat: E.Lat = R.FieldAsDouble(I); break;
      case TBaseField::Lon: E.Lon = R.FieldAsDouble(I); break;
      case TBaseField::Distance: E.Distance = R.FieldAsInteger(I); break;
      case TBaseField::SEID: E.SEID = R.FieldAsInteger(I); break;
      case TBaseField::Comments: E.Comments = R.FieldAsLines(I); break;
      case TBaseField::CommentFlags: E.CommentFlags = quint8(R.FieldAsInteger(I) & 0xFF); break;
      case TBaseField::HasChanged: E.HasChanged = R.FieldAsSQLBool(I); break;
      case TBaseField::PriceHistory:
        // FromStr appends: the stored history replaces what the record held.
        // Both texts are only parsed, so they are read in place.
        E.PriceHistory.Clear();
        E.PriceHistory.FromStr(R.FieldAsTextView(I));
        break;
      case TBaseField::CommentReminder: E.CommentReminder.FromStr(R.FieldAsTextView(I)); break;
      case TBaseField::None: break;
    }
  }
}

// The template bodies are in this source file, so only these two row types can be linked. Another
// row type needs ColumnIndexes and both ReadRow overloads here, since the short one calls the
// other two.
template std::vector<int> ColumnIndexes(const TVehicleTable&, TReadOp, const TResultSet&);
template std::vector<int> ColumnIndexes(const TVehicleTable&, TReadOp, const TRowCursor&);
template void ReadRow(const TVehicleTable&, TReadOp, const TResultSet&, TDataEntry&, TDateTime);
template void ReadRow(const TVehicleTable&, TReadOp, const TRowCursor&, TDataEntry&, TDateTime);
template void ReadRow(const TVehicleTable&, TReadOp, const TResultSet&, TDataEntry&, const std::vector<int>&,
                      TDateTime);
template void ReadRow(const TVehicleTable&, TReadOp, const TRowCursor&, TDataEntry&, const std::vector<int>&,
                      TDateTime);

}  // namespace VehicleRows
