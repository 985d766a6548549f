#pragma once

// TZipWriter: writes small ZIP archives of stored (uncompressed) entries for
// tests, with the CRC-32 of zlib. Names go in exactly as given, so a test can
// make the hostile entries an unpacker must refuse: absolute names, ".."
// parts, symbolic links and devices (the Unix file type in the high half of
// the external attributes, as Info-ZIP writes and reads it).

#include <QByteArray>
#include <QString>

class TZipWriter {
public:
  // Unix modes with their file-type bits.
  static constexpr quint32 RegularFile = 0100644;
  static constexpr quint32 ExecutableFile = 0100755;
  static constexpr quint32 Folder = 040755;
  static constexpr quint32 SymbolicLink = 0120777;
  static constexpr quint32 CharacterDevice = 020644;

  // A regular file.
  void AddFile(const QByteArray& AName, const QByteArray& AData, quint32 AMode = RegularFile) {
    AddEntry(AName, AData, AMode);
  }
  // A folder entry (AName should end with "/").
  void AddFolder(const QByteArray& AName) { AddEntry(AName, QByteArray(), Folder); }
  // A symbolic link: its data is the target.
  void AddLink(const QByteArray& AName, const QByteArray& ATarget) { AddEntry(AName, ATarget, SymbolicLink); }
  // Any entry: AMode's type and permission bits go into the external attributes.
  void AddEntry(const QByteArray& AName, const QByteArray& AData, quint32 AMode);

  int EntryCount() const { return FCount; }
  // The whole archive.
  QByteArray Bytes() const;
  // Writes Bytes() to APath; false when that fails.
  bool Save(const QString& APath) const;

private:
  QByteArray FLocal;    // local headers with their data
  QByteArray FCentral;  // central directory
  int FCount = 0;
};
