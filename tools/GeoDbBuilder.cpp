/*
 * Turns postal-code CSV files into a SQLite table of mean positions. BuildGeoDb passes each input
 * file to CollectFile, which parses it with ParseCsv and adds its rows to one map shared by all
 * files, so a code found in several files is averaged over all of them. The table is written to a
 * temporary file beside the target and renamed over it after the commit. The first error stops the
 * run, with its message in AError.
 */
#include "tools/GeoDbBuilder.h"

#include "storage/KTV.Database.Helper.h"
#include "core/KTV.SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

namespace GeoDb {

// Walks the text once, character by character; the state flags tell whether a comma or line break
// is data or a separator. Records are appended to ARecords, which is not cleared first and keeps
// the records read so far when the parse fails.
bool ParseCsv(const QByteArray& AUtf8, std::vector<QStringList>& ARecords, QString& AError) {
  QString Text = QString::fromUtf8(AUtf8);
  if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
  QStringList Record;
  QString Field;
  bool InQuotes = false, AfterQuote = false, AnyInRecord = false;
  int Line = 1;
  auto EndField = [&] {
    Record << Field;
    Field.clear();
    AfterQuote = false;
  };
  auto EndRecord = [&] {
    EndField();
    // Drops blank lines but keeps a line holding just "", because its opening quote has set
    // AnyInRecord. A line with a single comma gives two empty fields and is kept too.
    if (!(Record.size() == 1 && Record.first().isEmpty() && !AnyInRecord)) ARecords.push_back(Record);
    Record.clear();
    AnyInRecord = false;
  };
  for (qsizetype I = 0; I < Text.size(); ++I) {
    const QChar C = Text.at(I);
    if (InQuotes) {
      if (C == QLatin1Char('"')) {
        // A doubled quote stands for one quote character, so the second is skipped here; "a""b"
        // yields a"b.
        if (I + 1 < Text.size() && Text.at(I + 1) == QLatin1Char('"')) {
          Field += QLatin1Char('"');
          ++I;
        } else {
          InQuotes = false;
          AfterQuote = true;
        }
      } else {
        if (C == QLatin1Char('\n')) ++Line;
        Field += C;
      }
      continue;
    }
    if (C == QLatin1Char(',')) {
      EndField();
      AnyInRecord = true;
    } else if (C == QLatin1Char('\r') || C == QLatin1Char('\n')) {
      // Takes CR LF as one line end; otherwise Line would count it twice.
      if (C == QLatin1Char('\r') && I + 1 < Text.size() && Text.at(I + 1) == QLatin1Char('\n')) ++I;
      EndRecord();
      ++Line;
    } else if (AfterQuote) {
      AError = QStringLiteral("line %1: text after a closing quote").arg(Line);
      return false;
    } else if (C == QLatin1Char('"') && Field.isEmpty()) {
      InQuotes = true;
      AnyInRecord = true;
    } else {
      Field += C;
      AnyInRecord = true;
    }
  }
  if (InQuotes) {
    AError = QStringLiteral("line %1: quote not closed").arg(Line);
    return false;
  }
  // Stores a last record that has no line break after it. After a final line break nothing is
  // pending, so no extra record appears.
  if (AnyInRecord || !Field.isEmpty() || !Record.isEmpty()) EndRecord();
  return true;
}

bool CollectFile(const QString& AName, const QByteArray& AUtf8, std::map<QString, TSum>& ASums, QString& AError) {
  std::vector<QStringList> Records;
  QString Error;
  if (!ParseCsv(AUtf8, Records, Error)) {
    AError = AName + QStringLiteral(": ") + Error;
    return false;
  }
  if (Records.empty()) {
    AError = AName + QStringLiteral(": no header line");
    return false;
  }
  const QStringList& Header = Records.front();
  const int Code = int(Header.indexOf(QStringLiteral("zipcode")));
  const int Lat = int(Header.indexOf(QStringLiteral("latitude")));
  const int Lon = int(Header.indexOf(QStringLiteral("longitude")));
  if (Code < 0 || Lat < 0 || Lon < 0) {
    AError = AName + QStringLiteral(": header lacks zipcode, latitude or longitude");
    return false;
  }
  // Starts behind the header. Messages use R + 1, so the header is record 1; skipped blank lines
  // are not counted, and a quoted line break makes record and line numbers differ.
  for (size_t R = 1; R < Records.size(); ++R) {
    const QStringList& F = Records[R];
    if (F.size() != Header.size()) {
      AError = AName + QStringLiteral(": record %1 has %2 fields, the header %3").arg(R + 1).arg(F.size()).arg(Header.size());
      return false;
    }
    double La = 0, Lo = 0;
    const QString Key = F.at(Code).trimmed();
    // The range tests alone would let NaN through, since comparisons with NaN are false; hence
    // isfinite.
    if (Key.isEmpty() || !TryStrToFloat(F.at(Lat), La, EnglishFormatSettings) ||
        !TryStrToFloat(F.at(Lon), Lo, EnglishFormatSettings) || !std::isfinite(La) || !std::isfinite(Lo) ||
        std::fabs(La) > 90 || std::fabs(Lo) > 180) {
      AError = AName + QStringLiteral(": record %1: bad postal code or coordinates").arg(R + 1);
      return false;
    }
    // A new key starts with zero sums. Latitudes 10 and 12 for one code give Lat 22 and Count 2,
    // which BuildGeoDb stores as 11.
    TSum& S = ASums[Key];
    S.Lat += La;
    S.Lon += Lo;
    ++S.Count;
  }
  return true;
}

bool BuildGeoDb(const QString& AOutFile, const QStringList& ACsvFiles, QString& AError) {
  std::map<QString, TSum> Sums;
  for (const QString& Name : ACsvFiles) {
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly)) {
      AError = Name + QStringLiteral(": cannot read: ") + F.errorString();
      return false;
    }
    if (!CollectFile(Name, F.readAll(), Sums, AError)) return false;
  }
  if (Sums.empty()) {
    AError = QStringLiteral("no postal codes in the input");
    return false;
  }

  QDir().mkpath(QFileInfo(AOutFile).absolutePath());
  const QString Temp = AOutFile + QStringLiteral(".tmp");
  auto Discard = [&] {
    for (const char* Suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(Temp + QLatin1String(Suffix));
  };
  // Clears leftovers of an earlier run, side files included, so that CREATE TABLE does not meet an
  // old table.
  Discard();
  try {
    TLiteDB DB(Temp, QStringLiteral("CreateUTF16"));
    bool Ok = DB.Exec(QStringLiteral("PRAGMA page_size = 4096")) >= 0 &&
              DB.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)")) >= 0 &&
              DB.Exec(QStringLiteral("BEGIN IMMEDIATE")) >= 0;
    for (auto It = Sums.begin(); Ok && It != Sums.end(); ++It)
      Ok = DB.Exec(QStringLiteral("INSERT INTO geodata (postalcode, lat, lon) VALUES (?, ?, ?)"),
                   {It->first, It->second.Lat / It->second.Count, It->second.Lon / It->second.Count}) == 1;
    Ok = Ok && DB.Exec(QStringLiteral("COMMIT")) >= 0;
    if (!Ok) {
      // The message is fetched before ROLLBACK runs as a further statement on the same connection.
      AError = Temp + QStringLiteral(": ") + DB.LastError();
      DB.Exec(QStringLiteral("ROLLBACK"));
    }
    if (!Ok) {
      Discard();
      return false;
    }
  } catch (const EDatabaseError& E) {
    AError = E.Message();
    Discard();
    return false;
  }
  // rename() replaces an existing file in one step.
  if (std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(AOutFile).constData()) != 0) {
    AError = QStringLiteral("cannot rename %1 to %2").arg(Temp, AOutFile);
    Discard();
    return false;
  }
  return true;
}

}  // namespace GeoDb
