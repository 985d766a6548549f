/*
 * Builds a ZIP archive in memory from two growing buffers and saves it on request. AddEntry
 * appends the local header with its data to one buffer and the matching directory record to the
 * other, so both keep the same entry order. Bytes joins copies of them and adds the end record, so
 * more entries can be added afterwards.
 */
#include "TZipWriter.h"

#include <QFile>

#include <zlib.h>

namespace {

void Put16(QByteArray& AOut, quint32 AValue) {
  AOut.append(char(AValue & 0xff));
  AOut.append(char((AValue >> 8) & 0xff));
}

// The low half goes first, so 0x04034b50 is stored as the bytes 50 4b 03 04.
void Put32(QByteArray& AOut, quint32 AValue) {
  Put16(AOut, AValue & 0xffff);
  Put16(AOut, AValue >> 16);
}

// 2024-05-06 10:00:00 in MS-DOS form.
constexpr quint32 DosTime = (10u << 11);
constexpr quint32 DosDate = ((2024u - 1980u) << 9) | (5u << 5) | 6u;
// Version 1.0 is enough for stored entries; "made by" 3 = Unix, so that the
// external attributes carry a Unix mode.
constexpr quint32 VersionNeeded = 10;
constexpr quint32 VersionMadeBy = (3u << 8) | 30u;
// The MS-DOS directory bit of the external attributes.
constexpr quint32 DosDirectory = 0x10;

}  // namespace

void TZipWriter::AddEntry(const QByteArray& AName, const QByteArray& AData, quint32 AMode) {
  const quint32 Crc = quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(AData.constData()),
                                    uInt(AData.size())));
  const quint32 Size = quint32(AData.size());
  // Taken before anything is appended, because the directory record must point at the start of
  // this local header.
  const quint32 Offset = quint32(FLocal.size());

  Put32(FLocal, 0x04034b50);
  Put16(FLocal, VersionNeeded);
  Put16(FLocal, 0);  // flags
  Put16(FLocal, 0);  // stored
  Put16(FLocal, DosTime);
  Put16(FLocal, DosDate);
  Put32(FLocal, Crc);
  Put32(FLocal, Size);
  Put32(FLocal, Size);
  Put16(FLocal, quint32(AName.size()));
  Put16(FLocal, 0);  // extra field
  FLocal += AName;
  FLocal += AData;

  Put32(FCentral, 0x02014b50);
  Put16(FCentral, VersionMadeBy);
  Put16(FCentral, VersionNeeded);
  Put16(FCentral, 0);
  Put16(FCentral, 0);
  Put16(FCentral, DosTime);
  Put16(FCentral, DosDate);
  Put32(FCentral, Crc);
  Put32(FCentral, Size);
  Put32(FCentral, Size);
  Put16(FCentral, quint32(AName.size()));
  Put16(FCentral, 0);  // extra field
  Put16(FCentral, 0);  // comment
  Put16(FCentral, 0);  // disk
  Put16(FCentral, 0);  // internal attributes
  // A mode of 040755 gives 0x41ed0010: the mode in the high half, the directory bit in the low
  // one.
  Put32(FCentral, (AMode << 16) | ((AMode & 0170000) == 040000 ? DosDirectory : 0));
  Put32(FCentral, Offset);
  FCentral += AName;
  ++FCount;
}

QByteArray TZipWriter::Bytes() const {
  QByteArray Out = FLocal + FCentral;
  Put32(Out, 0x06054b50);
  Put16(Out, 0);
  Put16(Out, 0);
  Put16(Out, quint32(FCount));
  Put16(Out, quint32(FCount));
  Put32(Out, quint32(FCentral.size()));
  // The directory starts right behind the local part, so that part's length is its offset.
  Put32(Out, quint32(FLocal.size()));
  Put16(Out, 0);  // comment
  return Out;
}

bool TZipWriter::Save(const QString& APath) const {
  QFile File(APath);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray Data = Bytes();
  const bool Ok = File.write(Data) == Data.size();
  File.close();
  // Buffered data may reach the disk only in close(), so the error is read after it.
  return Ok && File.error() == QFileDevice::NoError;
}
