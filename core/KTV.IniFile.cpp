#include "KTV.IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <limits>

namespace {

bool SameName(const QString& A, const QString& B) {
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Whole decimal number with an optional sign, in the range of qint64.
bool ParseWhole(const QString& AText, qint64& AValue) {
  const QString S = AText.trimmed();
  if (S.isEmpty()) return false;
  int I = 0;
  if (S[0] == QLatin1Char('+') || S[0] == QLatin1Char('-')) I = 1;
  if (I >= S.size()) return false;
  for (int J = I; J < S.size(); ++J)
    if (S[J] < QLatin1Char('0') || S[J] > QLatin1Char('9')) return false;
  bool Ok = false;
  // toLongLong takes a leading "+" or "-" and checks the range.
  const qint64 V = S.toLongLong(&Ok, 10);
  if (!Ok) return false;
  AValue = V;
  return true;
}

QString OneLine(QString AValue) {
  AValue.replace(QLatin1String("\r\n"), QLatin1String(" "));
  AValue.replace(QLatin1Char('\r'), QLatin1Char(' '));
  AValue.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return AValue;
}

}  // namespace

TKTVIniFile::TKTVIniFile(const QString& AFileName) : FFileName(AFileName) {
  ReadFile(FFileName, FContent);
}

TKTVIniFile::TContent TKTVIniFile::Parse(const QByteArray& AText) {
  TContent Result;
  QByteArray Data = AText;
  if (Data.startsWith("\xEF\xBB\xBF")) Data.remove(0, 3);
  const QString Text = QString::fromUtf8(Data);
  TSection* Current = nullptr;
  for (QStringView Raw : QStringView(Text).split(QLatin1Char('\n'))) {
    const QStringView Line = Raw.trimmed();
    if (Line.isEmpty() || Line.startsWith(QLatin1Char(';'))) continue;
    if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
      const QString Name = Line.mid(1, Line.size() - 2).trimmed().toString();
      Current = nullptr;
      for (TSection& S : Result)
        if (SameName(S.Name, Name)) Current = &S;
      if (Current == nullptr) {
        Result.push_back({Name, {}});
        Current = &Result.back();
      }
      continue;
    }
    if (Current == nullptr) continue;
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    if (Eq < 0) continue;
    const QString Key = Line.left(Eq).trimmed().toString();
    if (Key.isEmpty()) continue;
    bool Seen = false;
    for (const TEntry& E : Current->Entries)
      if (SameName(E.Key, Key)) Seen = true;
    if (!Seen) Current->Entries.push_back({Key, Line.mid(Eq + 1).trimmed().toString()});
  }
  return Result;
}

QByteArray TKTVIniFile::Serialise(const TContent& AContent) {
  QString Text;
  bool First = true;
  for (const TSection& S : AContent) {
    if (!First) Text += QLatin1Char('\n');
    First = false;
    Text += QLatin1Char('[') + S.Name + QLatin1String("]\n");
    for (const TEntry& E : S.Entries) Text += E.Key + QLatin1Char('=') + E.Value + QLatin1Char('\n');
  }
  return Text.toUtf8();
}

bool TKTVIniFile::ReadFile(const QString& AFileName, TContent& AContent) {
  AContent.clear();
  QFile F(AFileName);
  if (!F.exists()) return true;
  if (!F.open(QIODevice::ReadOnly)) return false;
  const QByteArray Data = F.readAll();
  if (F.error() != QFileDevice::NoError) return false;
  AContent = Parse(Data);
  return true;
}

void TKTVIniFile::Apply(TContent& AContent, const TChange& AChange) {
  TSection* Section = nullptr;
  for (TSection& S : AContent)
    if (SameName(S.Name, AChange.Section)) Section = &S;
  if (AChange.Delete) {
    if (Section == nullptr) return;
    auto& Entries = Section->Entries;
    for (auto It = Entries.begin(); It != Entries.end(); ++It)
      if (SameName(It->Key, AChange.Key)) {
        Entries.erase(It);
        return;
      }
    return;
  }
  if (Section == nullptr) {
    AContent.push_back({AChange.Section, {}});
    Section = &AContent.back();
  }
  for (TEntry& E : Section->Entries)
    if (SameName(E.Key, AChange.Key)) {
      E.Value = AChange.Value;
      return;
    }
  Section->Entries.push_back({AChange.Key, AChange.Value});
}

const TKTVIniFile::TEntry* TKTVIniFile::Find(const TContent& AContent, const QString& ASection, const QString& AKey) {
  for (const TSection& S : AContent)
    if (SameName(S.Name, ASection)) {
      for (const TEntry& E : S.Entries)
        if (SameName(E.Key, AKey)) return &E;
      return nullptr;
    }
  return nullptr;
}

QString TKTVIniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const {
  const TEntry* E = Find(FContent, ASection, AKey);
  return E ? E->Value : ADefault;
}

qint32 TKTVIniFile::ReadInteger(const QString& ASection, const QString& AKey, qint32 ADefault) const {
  const TEntry* E = Find(FContent, ASection, AKey);
  qint64 V = 0;
  if (E == nullptr || !ParseWhole(E->Value, V)) return ADefault;
  if (V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max()) return ADefault;
  return qint32(V);
}

qint64 TKTVIniFile::ReadInt64(const QString& ASection, const QString& AKey, qint64 ADefault) const {
  const TEntry* E = Find(FContent, ASection, AKey);
  qint64 V = 0;
  if (E == nullptr || !ParseWhole(E->Value, V)) return ADefault;
  return V;
}

bool TKTVIniFile::ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const {
  const TEntry* E = Find(FContent, ASection, AKey);
  qint64 V = 0;
  if (E == nullptr || !ParseWhole(E->Value, V)) return ADefault;
  return V != 0;
}

void TKTVIniFile::WriteString(const QString& ASection, const QString& AKey, const QString& AValue) {
  TChange Change{false, ASection, AKey, OneLine(AValue)};
  Apply(FContent, Change);
  FChanges.push_back(std::move(Change));
}

void TKTVIniFile::WriteInteger(const QString& ASection, const QString& AKey, qint32 AValue) {
  WriteString(ASection, AKey, QString::number(AValue));
}

void TKTVIniFile::WriteInt64(const QString& ASection, const QString& AKey, qint64 AValue) {
  WriteString(ASection, AKey, QString::number(AValue));
}

void TKTVIniFile::WriteBool(const QString& ASection, const QString& AKey, bool AValue) {
  WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TKTVIniFile::DeleteKey(const QString& ASection, const QString& AKey) {
  TChange Change{true, ASection, AKey, QString()};
  Apply(FContent, Change);
  FChanges.push_back(std::move(Change));
}

bool TKTVIniFile::SectionExists(const QString& ASection) const {
  for (const TSection& S : FContent)
    if (SameName(S.Name, ASection)) return true;
  return false;
}

bool TKTVIniFile::ValueExists(const QString& ASection, const QString& AKey) const {
  return Find(FContent, ASection, AKey) != nullptr;
}

QStringList TKTVIniFile::ReadSection(const QString& ASection) const {
  QStringList Keys;
  for (const TSection& S : FContent)
    if (SameName(S.Name, ASection)) {
      for (const TEntry& E : S.Entries) Keys << E.Key;
      break;
    }
  return Keys;
}

QStringList TKTVIniFile::ReadSections() const {
  QStringList Names;
  for (const TSection& S : FContent) Names << S.Name;
  return Names;
}

bool TKTVIniFile::UpdateFile() {
  if (FFileName.isEmpty()) return false;
  const QFileInfo Info(FFileName);
  if (!QDir().mkpath(Info.absolutePath())) return false;
  QLockFile Lock(FFileName + QStringLiteral(".lock"));
  if (!Lock.tryLock(FLockTimeout)) return false;

  TContent Fresh;
  if (!ReadFile(FFileName, Fresh)) return false;
  for (const TChange& Change : FChanges) Apply(Fresh, Change);
  const QByteArray Text = Serialise(Fresh);

  QSaveFile F(FFileName);
  if (!F.open(QIODevice::WriteOnly)) return false;
  F.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (F.write(Text) != Text.size()) {
    F.cancelWriting();
    return false;
  }
  if (!F.commit()) return false;
  FContent = std::move(Fresh);
  FChanges.clear();
  return true;
}

void TKTVIniFile::Reload() {
  FChanges.clear();
  ReadFile(FFileName, FContent);
}

void TKTVIniFile::SetText(const QByteArray& AText) {
  FChanges.clear();
  FContent = Parse(AText);
}

QByteArray TKTVIniFile::Text() const {
  return Serialise(FContent);
}
