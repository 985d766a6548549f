/*
 * Turns the schema's search tables into lists of column descriptions and uses those lists to build
 * SQL, bind values and read rows. Columns builds the lists once, from the schema, the shared
 * fields and a prototype entry of each type. InsertSQL, UpdateSQL and WriteParams walk the same
 * list with the same Writable test, so the n-th "?" and the n-th value belong to the same column.
 * SelectSQL names the columns that ReadRow later fetches by name through Decode. An entry is
 * therefore written and read with the list of its own SearchEntryType.
 */
#include "storage/KTV.Database.SearchRows.h"

#include "storage/KTV.Database.Schema.h"
#include "core/KTV.Defines.Searches.Helper.h"

#include <array>
#include <memory>
#include <mutex>

namespace SearchRows {

namespace {

struct TBaseColumn {
  const char* Column;
  TColumnMember Member;
};

// Columns of the fields every search class shares (by column name).
const TBaseColumn BaseColumns[] = {
    {"carlabel", &TSearchEntry::CarLabel},
    {"model", &TSearchEntry::Model},
    {"costsfrom", &TSearchEntry::CostsFrom},
    {"coststo", &TSearchEntry::CostsTo},
    {"kilometerfrom", &TSearchEntry::KilometerFrom},
    {"kilometerto", &TSearchEntry::KilometerTo},
    {"constructionyearfrom", &TSearchEntry::ConstructionYearFrom},
    {"constructionyearto", &TSearchEntry::ConstructionYearTo},
    {"TextSearch", &TSearchEntry::TextSearch},
    {"PostalRadius", &TSearchEntry::PostalRadius},
    {"PostalCode", &TSearchEntry::PostalCode},
    {"DoDirectCall", &TSearchEntry::DoDirectCall},
    {"DoEMailNotify", &TSearchEntry::DoEmailNotify},
    {"DoAppNotify", &TSearchEntry::DoAppNotify},
    {"IsActive", &TSearchEntry::IsActive},
    {"DoHighlightVehicles", &TSearchEntry::HighlightVehicles},
    {"HighlightColor", &TSearchEntry::HighlightColor},
};

// Text columns whose "" and NULL read as another value.
struct TEmptyRead {
  TSearchEntryType Type;
  const char* Column;
  const char* Value;
};
const TEmptyRead EmptyReads[] = {
    // The trailer's axle count was offered by its mask long before it was
    // stored: every older trailer search has none, and the dealer saw it as
    // "beliebig". Read as "" it would ask for more than three axles.
    {seTumbril, "axes", "beliebig"},
};

// Widens the descriptor's variant to TColumnMember: visit unpacks the held member pointer and the
// lambda's return type packs it again, so each alternative of TSearchFieldMember must convert to
// TColumnMember.
TColumnMember FromDescriptor(const TSearchFieldMember& AMember) {
  return std::visit([](auto M) -> TColumnMember { return M; }, AMember);
}

// Country is settled by name before the type is looked at, because its member is plain text and
// would otherwise come out as Text, without the country default. The case numbers are positions in
// TColumnMember (3 is TOfferors, 4 is TCrashCars), so reordering that variant means changing them
// here.
TColumnKind KindOf(const QString& AColumn, const TColumnMember& AMember) {
  if (AColumn.compare(QLatin1String("Country"), Qt::CaseInsensitive) == 0) return TColumnKind::Country;
  switch (AMember.index()) {
    case 1: return TColumnKind::Text;
    case 2: return TColumnKind::Bool;
    case 3:
    case 4: return TColumnKind::Enum;
    case 5: return TColumnKind::Colour;
    default: return TColumnKind::Unmapped;
  }
}

// A missing table or a type without an entry object gives an empty list, which the statement
// builders turn into an empty string.
std::vector<TSearchColumn> BuildColumns(TSearchEntryType AType) {
  std::vector<TSearchColumn> Result;
  const DBSchema::TTableDef* Table = DBSchema::FindTable(DBSchema::SearchTableName(AType));
  std::unique_ptr<TSearchEntry> Proto(NewSearchEntry(AType));
  if (!Table || !Proto) return Result;
  const auto Descs = Proto->FieldDescs();
  for (const DBSchema::TColumnDef& Def : Table->Columns) {
    TSearchColumn C;
    C.Name = Def.Name;
    if (Def.PrimaryKey) {
      C.Kind = TColumnKind::RowID;
    } else if (Def.Name == QLatin1String("name")) {
      C.Kind = TColumnKind::Name;
    } else if (Def.Name == QLatin1String("IsInit")) {
      C.Kind = TColumnKind::Unmapped;
    } else {
      // Shared fields match by exact letter case and win; the descriptors, which ignore case, are
      // asked only while Member is still monostate (index 0). Apart from Country, a column found
      // in neither place ends as Unmapped and stays out of the statements.
      for (const TBaseColumn& B : BaseColumns)
        if (Def.Name == QLatin1String(B.Column)) C.Member = B.Member;
      if (C.Member.index() == 0)
        for (const TSearchFieldDesc& D : Descs)
          if (D.Column && Def.Name.compare(QLatin1String(D.Column), Qt::CaseInsensitive) == 0) {
            C.Member = FromDescriptor(D.Member);
            C.Field = &D;
          }
      C.Kind = KindOf(Def.Name, C.Member);
      // The kind has to be set by now, since a read rule applies to Text columns only.
      for (const TEmptyRead& R : EmptyReads)
        if (R.Type == AType && C.Kind == TColumnKind::Text && Def.Name == QLatin1String(R.Column))
          C.EmptyReadsAs = QString::fromLatin1(R.Value);
    }
    Result.push_back(std::move(C));
  }
  return Result;
}

QString Quoted(const QString& AName) {
  return QLatin1Char('"') + AName + QLatin1Char('"');
}

}  // namespace

QString DefaultCountry() {
  return QStringLiteral("Deutschland");
}

const std::vector<TSearchColumn>& Columns(TSearchEntryType AType) {
  static std::once_flag Once;
  static std::array<std::vector<TSearchColumn>, SearchEntryTypeCount> Tables;
  // Threads that ask at the same time wait for one build. Afterwards the lists are only read, so
  // the returned reference stays valid.
  std::call_once(Once, [] {
    for (int I = 0; I < SearchableEntryTypeCount; ++I)
      Tables[SearchableEntryTypes[I]] = BuildColumns(SearchableEntryTypes[I]);
  });
  // The cast turns a negative type into a huge number, so one comparison catches both ends of the
  // range.
  return Tables[size_t(AType) < Tables.size() ? size_t(AType) : size_t(seFlinkmarkt)];
}

// std::get throws when the member is of another type than the kind promises, so KindOf and the
// cases here and in Decode have to change together.
TSQLParam Encode(const TSearchColumn& AColumn, const TSearchEntry& AEntry) {
  switch (AColumn.Kind) {
    case TColumnKind::Name: return AEntry.Name();
    case TColumnKind::Text:
    case TColumnKind::Country: return AEntry.*std::get<QString TSearchEntry::*>(AColumn.Member);
    case TColumnKind::Bool: return (AEntry.*std::get<bool TSearchEntry::*>(AColumn.Member)) ? 1 : 0;
    case TColumnKind::Enum:
      // Two enum types share this kind; the type of the member pointer tells them apart.
      if (auto M = std::get_if<TOfferors TSearchEntry::*>(&AColumn.Member)) return int(AEntry.**M);
      return int(AEntry.*std::get<TCrashCars TSearchEntry::*>(AColumn.Member));
    case TColumnKind::Colour:
      // The same 32 bits as a signed number: opaque colours are negative.
      return qint64(qint32(AEntry.*std::get<quint32 TSearchEntry::*>(AColumn.Member)));
    case TColumnKind::RowID:
    case TColumnKind::Unmapped: break;
  }
  return TSQLParam();
}

template <typename TRow>
void Decode(const TSearchColumn& AColumn, const TRow& AResult, TSearchEntry& AEntry) {
  switch (AColumn.Kind) {
    case TColumnKind::RowID: AEntry.ID = AResult.FieldAsInteger(AColumn.Name); break;
    case TColumnKind::Name: AEntry.SetName(AResult.FieldAsString(AColumn.Name)); break;
    case TColumnKind::Text: {
      const QString S = AResult.FieldAsString(AColumn.Name);
      // NULL and "" take the same path: an empty "axes" of seTumbril becomes "beliebig", while a
      // column without a rule gets its own empty EmptyReadsAs.
      AEntry.*std::get<QString TSearchEntry::*>(AColumn.Member) = S.isEmpty() ? AColumn.EmptyReadsAs : S;
      break;
    }
    case TColumnKind::Country: {
      const QString S = AResult.FieldAsString(AColumn.Name);
      AEntry.*std::get<QString TSearchEntry::*>(AColumn.Member) = S.isEmpty() ? DefaultCountry() : S;
      break;
    }
    case TColumnKind::Bool:
      AEntry.*std::get<bool TSearchEntry::*>(AColumn.Member) =
          TLiteDB::SQLBoolToBool(AResult.FieldAsString(AColumn.Name));
      break;
    case TColumnKind::Enum: {
      if (AResult.FieldIsNull(AColumn.Name)) break;
      const int V = AResult.FieldAsInteger(AColumn.Name);
      // The range check comes before the cast, so a stored 7 never becomes an enum value; the
      // field keeps what it held.
      if (V < 0 || V > 2) break;
      if (auto M = std::get_if<TOfferors TSearchEntry::*>(&AColumn.Member))
        AEntry.**M = TOfferors(V);
      else
        AEntry.*std::get<TCrashCars TSearchEntry::*>(AColumn.Member) = TCrashCars(V);
      break;
    }
    case TColumnKind::Colour: {
      int V = 0;
      // Undoes the signed form: 0xFF000000 is stored as -16777216, and the cast back to quint32
      // restores the same bits.
      AEntry.*std::get<quint32 TSearchEntry::*>(AColumn.Member) =
          TryDecimalToInt(AResult.FieldAsString(AColumn.Name), V) ? quint32(V) : DefaultHighlightColor;
      break;
    }
    case TColumnKind::Unmapped: break;
  }
}

QString InsertSQL(TSearchEntryType AType) {
  QStringList Names, Marks;
  for (const TSearchColumn& C : Columns(AType))
    if (C.Writable()) {
      Names << Quoted(C.Name);
      Marks << QStringLiteral("?");
    }
  if (Names.isEmpty()) return QString();
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(Quoted(DBSchema::SearchTableName(AType)), Names.join(QStringLiteral(", ")), Marks.join(QStringLiteral(", ")));
}

QString UpdateSQL(TSearchEntryType AType) {
  QStringList Sets;
  for (const TSearchColumn& C : Columns(AType))
    if (C.Writable()) Sets << Quoted(C.Name) + QStringLiteral(" = ?");
  if (Sets.isEmpty()) return QString();
  // The id has its own "?" at the end. WriteParams does not supply it, so the caller appends it
  // after the column values.
  return QStringLiteral("UPDATE %1 SET %2 WHERE \"id\" = ?")
      .arg(Quoted(DBSchema::SearchTableName(AType)), Sets.join(QStringLiteral(", ")));
}

QString SelectSQL(TSearchEntryType AType) {
  QStringList Names;
  for (const TSearchColumn& C : Columns(AType))
    if (C.Kind != TColumnKind::Unmapped) Names << Quoted(C.Name);
  if (Names.isEmpty()) return QString();
  return QStringLiteral("SELECT %1 FROM %2").arg(Names.join(QStringLiteral(", ")), Quoted(DBSchema::SearchTableName(AType)));
}

TSQLParams WriteParams(const TSearchEntry& AEntry) {
  TSQLParams P;
  for (const TSearchColumn& C : Columns(AEntry.SearchEntryType()))
    if (C.Writable()) P.push_back(Encode(C, AEntry));
  return P;
}

// AEntry must already be of the right type, because its type picks the columns. Enum fields
// without a valid stored value are not reset, so an entry that is used again can carry old ones
// over.
template <typename TRow>
void ReadRow(const TRow& AResult, TSearchEntry& AEntry) {
  for (const TSearchColumn& C : Columns(AEntry.SearchEntryType())) Decode(C, AResult, AEntry);
}

// The template bodies are in this source file, so a further row type needs its own instantiations
// here or it will not link.
template void Decode(const TSearchColumn&, const TResultSet&, TSearchEntry&);
template void Decode(const TSearchColumn&, const TRowCursor&, TSearchEntry&);
template void ReadRow(const TResultSet&, TSearchEntry&);
template void ReadRow(const TRowCursor&, TSearchEntry&);

}  // namespace SearchRows
