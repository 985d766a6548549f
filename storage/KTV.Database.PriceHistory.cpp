/*
 * Looks up what an ad cost earlier, in one SQLite file per vehicle type. The constructor opens the
 * file and sets up its table and index; GetOldPrice then reads one price by marketplace code and
 * ad id. That id comes from ExtractVID, which picks the digits out of the ad's URL with one or two
 * patterns per marketplace and needs no open database.
 */
#include "storage/KTV.Database.PriceHistory.h"

#include "core/KTV.Defines.h"
#include "core/KTV.Paths.h"
#include "core/KTV.RegExpr.h"

#include <QDir>

namespace {

std::shared_ptr<const TRegExprPattern> Pattern(const QString& AExpression) {
  auto P = TRegExprPattern::Compile(AExpression);
  Q_ASSERT(P);
  return P;
}

// First group of the first match, "" when there is none.
QString FirstGroup(const std::shared_ptr<const TRegExprPattern>& APattern, const QString& AText, bool& AMatched) {
  TRegExprMatch M;
  AMatched = APattern && APattern->Match(AText, 0, M);
  return AMatched ? M.Group(1) : QString();
}

}  // namespace

QString TDBPriceHistory::StatDirPath() {
  const QString Dir = GetKTVDirPath() + QStringLiteral("stat/");
  MakePrivatePath(Dir);
  return Dir;
}

QString TDBPriceHistory::FileName(int AVT) {
  return StatDirPath() + QString::number(AVT) + QStringLiteral(".dat");
}

TDBPriceHistory::TDBPriceHistory(int AVT, int ABusyTimeout) {
  TLiteDBOptions Options;
  Options.BusyTimeout = ABusyTimeout;
  Options.PrivateFiles = true;
  FDB = OpenOrRecreateLiteDB(FileName(AVT), Options);
  const QString Statements[] = {
      QStringLiteral("CREATE TABLE IF NOT EXISTS stats ("
                     "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                     "\"last\" DATE DEFAULT CURRENT_DATE, "
                     "\"pid\" INTEGER NOT NULL, "
                     "\"vid\" INTEGER NOT NULL, "
                     "\"price\" FLOAT DEFAULT 0)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_ID ON stats (pid ASC, vid ASC)"),
  };
  // The index needs the table, so a failed first statement ends the loop; later lookups then
  // return 0.
  for (const QString& S : Statements)
    if (FDB->Exec(S) < 0) break;
}

double TDBPriceHistory::GetOldPrice(int AID, int APlatform) {
  TResultSet R;
  // Values bind in the order of the placeholders, pid before vid, the reverse of the parameter
  // order.
  if (!FDB->GetResult(QStringLiteral("SELECT price FROM stats WHERE pid = ? AND vid = ? LIMIT 1"), R,
                      {APlatform, AID}))
    return 0;
  if (R.RowCount() == 0) return 0;
  return R.FieldAsDouble(QStringLiteral("price"));
}

int TDBPriceHistory::ExtractVID(int APID, const QString& AURL) {
  static const auto MobileHtml = Pattern(QStringLiteral("([0-9]+)\\.html$"));
  static const auto MobileId = Pattern(QStringLiteral("id=([0-9]+)"));
  // [^eh] keeps longer parameter names ending in "eid=" or "hid=" from being taken for the id.
  static const auto ScoutId = Pattern(QStringLiteral("[^eh]id=(.*?)$"));
  static const auto ScoutClassified = Pattern(QStringLiteral("classified\\/([\\d]+)"));
  static const auto Kleinanzeigen = Pattern(QStringLiteral("\\/(\\d+)-"));
  static const auto Quoka = Pattern(QStringLiteral("\\/([a-z]?[\\d]+[a-z]?[\\d]+)"));
  static const auto NonDigits = Pattern(QStringLiteral("[^0-9]+"));

  QString Id;
  bool Matched = false;
  switch (APID) {
    case mpMobile:
      Id = FirstGroup(MobileHtml, AURL, Matched);
      // The second pattern runs only when the first finds nothing: ".../123.html" gives 123 at
      // once, "...?id=123" needs this one.
      if (!Matched) Id = FirstGroup(MobileId, AURL, Matched);
      break;
    case mpAutoScout24:
      Id = FirstGroup(ScoutId, AURL, Matched);
      if (!Matched) Id = FirstGroup(ScoutClassified, AURL, Matched);
      break;
    case mpEbayKleinanzeigen:
      Id = FirstGroup(Kleinanzeigen, AURL, Matched);
      break;
    case mpQuoka:
      Id = FirstGroup(Quoka, AURL, Matched);
      // The group may contain letters, which the decimal conversion below would reject.
      if (Matched) Id = NonDigits->Replace(Id, QString());
      break;
    default:
      Id = QStringLiteral("0");
      break;
  }
  int Result = 0;
  return TryDecimalToInt(Id, Result) ? Result : 0;
}
