#pragma once

// TKTVIniFile: an INI file held whole in memory (config.ini, server.ini,
// language files, update information). Never QSettings: that one treats
// "[General]" specially, escapes values and re-orders keys.
//
// Reading: UTF-8 with or without BOM; lines are trimmed; "[name]" opens a
// section; "key=value" splits at the first "=" (key and value trimmed);
// blank lines, lines starting with ";" and lines outside any section or
// without "=" are skipped. Section and key names compare without case;
// duplicate sections merge, and the first of duplicate keys wins.
// Names are indexed: reading takes time in proportion to the text, and a
// look-up does not walk the sections (files of 10000 sections occur).
//
// Writing changes the in-memory copy and records the change. UpdateFile puts
// the recorded changes onto a fresh copy of the file under a lock and
// replaces the file atomically, so two objects over one file lose nothing of
// each other and a crash never leaves half a file. Written form: "[name]",
// "key=value", LF line ends, no BOM, a blank line between sections, mode 0600.
//
// One object belongs to one thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TKTVIniFile {
public:
  // Loads the file; a missing or unreadable file loads as empty.
  explicit TKTVIniFile(const QString& AFileName);

  const QString& FileName() const { return FFileName; }

  QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;
  // Whole decimal numbers with an optional sign; a missing key or any other
  // text (or a number outside the type) gives the default.
  qint32 ReadInteger(const QString& ASection, const QString& AKey, qint32 ADefault) const;
  qint64 ReadInt64(const QString& ASection, const QString& AKey, qint64 ADefault) const;
  // True for any whole number other than 0; otherwise as ReadInteger.
  bool ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const;

  // Line breaks in a value cannot be stored and become blanks. A key that
  // could not be read back as written (empty, with "=" or a line feed,
  // starting with ";", or starting with "[" with a value ending in "]") is
  // refused: nothing changes and a warning is logged.
  void WriteString(const QString& ASection, const QString& AKey, const QString& AValue);
  void WriteInteger(const QString& ASection, const QString& AKey, qint32 AValue);
  void WriteInt64(const QString& ASection, const QString& AKey, qint64 AValue);
  void WriteBool(const QString& ASection, const QString& AKey, bool AValue);  // "1" / "0"
  void DeleteKey(const QString& ASection, const QString& AKey);

  bool SectionExists(const QString& ASection) const;
  bool ValueExists(const QString& ASection, const QString& AKey) const;
  // Key names of a section in file order; empty for a missing section.
  QStringList ReadSection(const QString& ASection) const;
  QStringList ReadSections() const;

  // True when writes or deletions have not been put on disk yet.
  bool Modified() const { return !FChanges.empty(); }

  // Takes a lock beside the file, re-reads the file, applies this object's
  // recorded changes in order, writes the result whole (atomically, 0600) and
  // makes it the in-memory copy. False on any failure: the file on disk stays
  // as it was and the changes stay recorded.
  bool UpdateFile();

  // Drops unsaved changes and reads the file again.
  void Reload();

  // Replaces the in-memory copy by a parsed text (recorded changes dropped);
  // for INI texts that do not come from a file.
  void SetText(const QByteArray& AText);
  // The text UpdateFile would write for the in-memory copy.
  QByteArray Text() const;

  // How long UpdateFile waits for another writer's lock (default 5000 ms).
  void SetLockTimeout(int AMilliseconds) { FLockTimeout = AMilliseconds; }

private:
  // Names are looked up by their case-folded form, which matches exactly when
  // a case-insensitive comparison does; the vectors keep the file order.
  struct TEntry {
    QString Key;
    QString Value;
  };
  struct TSection {
    QString Name;
    std::vector<TEntry> Entries;
    // Folded key -> position in Entries; built only once a section has more
    // than a handful of keys (a short list is searched faster than hashed).
    QHash<QString, size_t> KeyIndex;

    const TEntry* Find(const QString& AKey) const;
    TEntry* Find(const QString& AKey);
    // Adds a key that is not there yet.
    void Add(const QString& AKey, const QString& AValue);
    void Remove(const QString& AKey);
  };
  struct TContent {
    std::vector<TSection> Sections;
    QHash<QString, size_t> SectionIndex;  // folded name -> position in Sections

    const TSection* Find(const QString& AName) const;
    TSection* Find(const QString& AName);
    // The section of that name, added at the end when there is none.
    TSection& Get(const QString& AName);
  };
  struct TChange {
    bool Delete;
    QString Section;
    QString Key;
    QString Value;
  };

  static TContent Parse(const QByteArray& AText);
  static QByteArray Serialise(const TContent& AContent);
  static bool ReadFile(const QString& AFileName, TContent& AContent);
  static void Apply(TContent& AContent, const TChange& AChange);
  static const TEntry* Find(const TContent& AContent, const QString& ASection, const QString& AKey);

  QString FFileName;
  TContent FContent;
  std::vector<TChange> FChanges;
  int FLockTimeout = 5000;
};
