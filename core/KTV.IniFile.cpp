/*
 * Turns INI text into ordered sections and entries, answers look-ups from that in-memory copy and
 * turns it back into text. Every write or deletion goes through Apply twice: at once on FContent,
 * and again when UpdateFile replays FChanges, in order, on content newly read from disk. Memory
 * and file therefore follow the same rules. Reload and SetText drop the recorded changes, and a
 * successful UpdateFile clears them.
 */
#include "core/KTV.IniFile.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <limits>

namespace {

// The lookup form of a section or key name: two names compare equal without
// case exactly when their folded forms are equal (both fold each code point
// the same way).
QString Folded(const QString& AName) {
  return AName.toCaseFolded();
}

// Whole decimal number with an optional sign, in the range of qint64.
bool ParseWhole(const QString& AText, qint64& AValue) {
  // AValue is set only on success, so a caller's variable keeps its old value when the text is
  // refused.
  const QString S = AText.trimmed();
  if (S.isEmpty()) return false;
  int I = 0;
  if (S[0] == QLatin1Char('+') || S[0] == QLatin1Char('-')) I = 1;
  if (I >= S.size()) return false;
  // Checking each character first refuses text such as "12 3", "+-5" or "0x10", whatever the
  // conversion below would make of it.
  for (int J = I; J < S.size(); ++J)
    if (S[J] < QLatin1Char('0') || S[J] > QLatin1Char('9')) return false;
  bool Ok = false;
  // toLongLong takes a leading "+" or "-" and checks the range.
  const qint64 V = S.toLongLong(&Ok, 10);
  // Digits alone are not enough: 9223372036854775808 passes the loop but is one too large for
  // qint64.
  if (!Ok) return false;
  AValue = V;
  return true;
}

QString OneLine(QString AValue) {
  // The pair goes first so that "a\r\nb" becomes "a b" with one blank; the two replacements below
  // would give two.
  AValue.replace(QLatin1String("\r\n"), QLatin1String(" "));
  AValue.replace(QLatin1Char('\r'), QLatin1Char(' '));
  AValue.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return AValue;
}

// Why "key=value" would not read back as that key ("" when it would): an
// empty key, a key with "=" or a line feed, one that starts with ";" (a
// comment), and a key starting with "[" whose value ends with "]" (the line
// reads as a section header).
QString UnstorableReason(const QString& AKey, const QString& AValue) {
  // Judged in trimmed form because Parse trims keys too: " ;x" would be read back as a comment
  // line.
  const QString Key = AKey.trimmed();
  if (Key.isEmpty()) return QStringLiteral("an empty key");
  // Lines end at LF only, so a CR inside a key reads back as written.
  if (Key.contains(QLatin1Char('=')) || Key.contains(QLatin1Char('\n')))
    return QStringLiteral("a key with \"=\" or a line feed");
  if (Key.startsWith(QLatin1Char(';'))) return QStringLiteral("a key that starts with \";\"");
  // For example, key "[a" with value "b]" gives the line "[a=b]", which Parse takes for a section
  // named "a=b".
  if (Key.startsWith(QLatin1Char('[')) && AValue.trimmed().endsWith(QLatin1Char(']')))
    return QStringLiteral("a key starting with \"[\" and a value ending with \"]\"");
  return QString();
}

}  // namespace

TKTVIniFile::TKTVIniFile(const QString& AFileName) : FFileName(AFileName) {
  ReadFile(FFileName, FContent);
}

// Sections with up to this many keys are searched key by key.
constexpr size_t SmallSection = 8;

const TKTVIniFile::TEntry* TKTVIniFile::TSection::Find(const QString& AKey) const {
  // The cast changes nothing: the other overload only searches, and its result becomes const again
  // here.
  return const_cast<TSection*>(this)->Find(AKey);
}

TKTVIniFile::TEntry* TKTVIniFile::TSection::Find(const QString& AKey) {
  // KeyIndex is either empty or covers all of Entries. Add and Remove must keep it so, since a key
  // missing from a filled index would not be found.
  if (KeyIndex.isEmpty()) {
    for (TEntry& E : Entries)
      if (E.Key.compare(AKey, Qt::CaseInsensitive) == 0) return &E;
    return nullptr;
  }
  const auto It = KeyIndex.constFind(Folded(AKey));
  // The pointer leads into the vector, so it must not be kept across an Add or Remove on this
  // section.
  return It == KeyIndex.cend() ? nullptr : &Entries[*It];
}

void TKTVIniFile::TSection::Add(const QString& AKey, const QString& AValue) {
  // The entry goes in first, so its position is size() - 1. With the ninth key the index is built
  // for all nine at once; from then on each Add inserts just its own.
  Entries.push_back({AKey, AValue});
  if (!KeyIndex.isEmpty())
    KeyIndex.insert(Folded(AKey), Entries.size() - 1);
  else if (Entries.size() > SmallSection)
    for (size_t I = 0; I < Entries.size(); ++I) KeyIndex.insert(Folded(Entries[I].Key), I);
}

void TKTVIniFile::TSection::Remove(const QString& AKey) {
  const TEntry* Entry = Find(AKey);
  if (Entry == nullptr) return;
  // The entry's distance from the start of the vector is its position, whichever way Find got to
  // it.
  const size_t Position = static_cast<size_t>(Entry - Entries.data());
  if (!KeyIndex.isEmpty()) {
    KeyIndex.remove(Folded(Entries[Position].Key));
    // The keys behind the removed one move up by one.
    for (auto& Index : KeyIndex)
      if (Index > Position) --Index;
  }
  // Erased last, because the stored key is still needed above. Removing position 2 of 10 turns
  // index values 3 to 9 into 2 to 8, matching the shift made here.
  Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(Position));
}

const TKTVIniFile::TSection* TKTVIniFile::TContent::Find(const QString& AName) const {
  const auto It = SectionIndex.constFind(Folded(AName));
  return It == SectionIndex.cend() ? nullptr : &Sections[*It];
}

TKTVIniFile::TSection* TKTVIniFile::TContent::Find(const QString& AName) {
  const auto It = SectionIndex.constFind(Folded(AName));
  return It == SectionIndex.cend() ? nullptr : &Sections[*It];
}

TKTVIniFile::TSection& TKTVIniFile::TContent::Get(const QString& AName) {
  const QString Key = Folded(AName);
  const auto It = SectionIndex.constFind(Key);
  if (It != SectionIndex.cend()) return Sections[*It];
  // The size before push_back is the new section's position. The section keeps the spelling it was
  // first given. The returned reference holds only until another section is added, as the vector
  // may move.
  SectionIndex.insert(Key, Sections.size());
  Sections.push_back({AName, {}, {}});
  return Sections.back();
}

TKTVIniFile::TContent TKTVIniFile::Parse(const QByteArray& AText) {
  TContent Result;
  QByteArray Data = AText;
  if (Data.startsWith("\xEF\xBB\xBF")) Data.remove(0, 3);
  const QString Text = QString::fromUtf8(Data);
  // Points into Result.Sections, which may move when Get adds a section; it stays valid because
  // that same call assigns it anew.
  TSection* Current = nullptr;
  for (QStringView Raw : QStringView(Text).split(QLatin1Char('\n'))) {
    // Trimming also takes off the CR that splitting at LF leaves in files with CRLF line ends.
    const QStringView Line = Raw.trimmed();
    if (Line.isEmpty() || Line.startsWith(QLatin1Char(';'))) continue;
    // Tested before "=" is looked for, so a bracketed line is a header even with "=" inside. Both
    // tests passing means at least two characters, so the length below is never negative; "[]"
    // gives a section with an empty name.
    if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
      // A repeated section continues the first one of that name.
      Current = &Result.Get(Line.mid(1, Line.size() - 2).trimmed().toString());
      continue;
    }
    if (Current == nullptr) continue;
    // Later "=" signs belong to the value: "a=b=c" gives key "a" and value "b=c".
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    if (Eq < 0) continue;
    const QString Key = Line.left(Eq).trimmed().toString();
    if (Key.isEmpty()) continue;
    // Of repeated keys the first one wins.
    if (Current->Find(Key) == nullptr) Current->Add(Key, Line.mid(Eq + 1).trimmed().toString());
  }
  return Result;
}

QByteArray TKTVIniFile::Serialise(const TContent& AContent) {
  QString Text;
  bool First = true;
  // Only what TContent holds is written, so comments and other lines Parse skipped do not survive
  // a save. A section without keys still gets its header.
  for (const TSection& S : AContent.Sections) {
    if (!First) Text += QLatin1Char('\n');
    First = false;
    Text += QLatin1Char('[') + S.Name + QLatin1String("]\n");
    for (const TEntry& E : S.Entries) Text += E.Key + QLatin1Char('=') + E.Value + QLatin1Char('\n');
  }
  return Text.toUtf8();
}

bool TKTVIniFile::ReadFile(const QString& AFileName, TContent& AContent) {
  AContent = TContent();
  QFile F(AFileName);
  // A missing file counts as read and empty, which lets UpdateFile create it. False is kept for a
  // file that exists but cannot be read; UpdateFile then stops instead of replacing it.
  if (!F.exists()) return true;
  if (!F.open(QIODevice::ReadOnly)) return false;
  const QByteArray Data = F.readAll();
  // readAll returns whatever it got, so a read that broke off shows only in the error state.
  if (F.error() != QFileDevice::NoError) return false;
  AContent = Parse(Data);
  return true;
}

void TKTVIniFile::Apply(TContent& AContent, const TChange& AChange) {
  if (AChange.Delete) {
    // Deleting never creates a section, and one that loses its last key stays, so SectionExists
    // remains true for it.
    if (TSection* Section = AContent.Find(AChange.Section)) Section->Remove(AChange.Key);
    return;
  }
  TSection& Section = AContent.Get(AChange.Section);
  // An existing key keeps its place and spelling; only its value changes.
  if (TEntry* Entry = Section.Find(AChange.Key))
    Entry->Value = AChange.Value;
  else
    Section.Add(AChange.Key, AChange.Value);
}

const TKTVIniFile::TEntry* TKTVIniFile::Find(const TContent& AContent, const QString& ASection, const QString& AKey) {
  const TSection* Section = AContent.Find(ASection);
  return Section ? Section->Find(AKey) : nullptr;
}

QString TKTVIniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const {
  const TEntry* E = Find(FContent, ASection, AKey);
  return E ? E->Value : ADefault;
}

qint32 TKTVIniFile::ReadInteger(const QString& ASection, const QString& AKey, qint32 ADefault) const {
  const TEntry* E = Find(FContent, ASection, AKey);
  qint64 V = 0;
  if (E == nullptr || !ParseWhole(E->Value, V)) return ADefault;
  // 3000000000 parses as qint64 but gives the default here rather than a wrapped number.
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
  const QString Value = OneLine(AValue);
  // Such a line would come back as something else (or not at all) after a
  // save: the write is refused and the key keeps what it had.
  const QString Unstorable = UnstorableReason(AKey, Value);
  if (!Unstorable.isEmpty()) {
    CodeSite.SendError(QStringLiteral("INI file %1: %2 cannot be stored in section [%3]")
                           .arg(QFileInfo(FFileName).fileName(), Unstorable, ASection));
    return;
  }
  TChange Change{false, ASection, AKey, Value};
  // Applied before the move below, which leaves Change without its strings.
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
  // Recorded even if the key is not in memory: another object may have put it in the file since
  // this one read it.
  FChanges.push_back(std::move(Change));
}

bool TKTVIniFile::SectionExists(const QString& ASection) const {
  return FContent.Find(ASection) != nullptr;
}

bool TKTVIniFile::ValueExists(const QString& ASection, const QString& AKey) const {
  return Find(FContent, ASection, AKey) != nullptr;
}

QStringList TKTVIniFile::ReadSection(const QString& ASection) const {
  QStringList Keys;
  if (const TSection* Section = FContent.Find(ASection)) {
    Keys.reserve(static_cast<qsizetype>(Section->Entries.size()));
    for (const TEntry& E : Section->Entries) Keys << E.Key;
  }
  return Keys;
}

QStringList TKTVIniFile::ReadSections() const {
  QStringList Names;
  Names.reserve(static_cast<qsizetype>(FContent.Sections.size()));
  for (const TSection& S : FContent.Sections) Names << S.Name;
  return Names;
}

bool TKTVIniFile::UpdateFile() {
  if (FFileName.isEmpty()) return false;
  const QFileInfo Info(FFileName);
  if (!MakePrivatePath(Info.absolutePath())) return false;
  // Its destructor releases the lock on every return below, so reading, applying and replacing
  // happen as one step for other holders of this lock.
  QLockFile Lock(FFileName + QStringLiteral(".lock"));
  if (!Lock.tryLock(FLockTimeout)) return false;

  // Built apart from FContent, so a failure further down leaves the in-memory copy and FChanges
  // alone.
  TContent Fresh;
  if (!ReadFile(FFileName, Fresh)) return false;
  for (const TChange& Change : FChanges) Apply(Fresh, Change);
  const QByteArray Text = Serialise(Fresh);

  QSaveFile F(FFileName);
  if (!F.open(QIODevice::WriteOnly)) return false;
  MakeFilePrivate(F);
  if (F.write(Text) != Text.size()) {
    F.cancelWriting();
    return false;
  }
  if (!F.commit()) return false;
  // Reached only after the commit. From here on, reads also see what other objects had written to
  // the file.
  FContent = std::move(Fresh);
  FChanges.clear();
  return true;
}

void TKTVIniFile::Reload() {
  FChanges.clear();
  // If the file cannot be read, FContent ends up empty, not as it was.
  ReadFile(FFileName, FContent);
}

void TKTVIniFile::SetText(const QByteArray& AText) {
  // FFileName stays, so a later UpdateFile starts from the file, not from this text, and carries
  // over only changes made after this call.
  FChanges.clear();
  FContent = Parse(AText);
}

QByteArray TKTVIniFile::Text() const {
  return Serialise(FContent);
}
