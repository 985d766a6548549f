#include "app/KTV.App.NotifyPairing.h"

#include <nlohmann/json.hpp>
#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace NotifyPairing {

QByteArray PairingPayload(const QString& AUser, const QString& ACode) {
  // The writer escapes quotes and backslashes in the user name; a text put
  // together by hand would let such a name break the object or add members.
  nlohmann::ordered_json Payload;
  Payload["app"] = "Varnok Zuro";
  Payload["user"] = AUser.toStdString();
  Payload["code"] = ACode.toStdString();
  // A lone surrogate in the name becomes U+FFFD instead of an exception.
  return QByteArray::fromStdString(Payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

TQRMatrix QRMatrix(const QByteArray& APayload) {
  // constData() is NUL-terminated.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> Code(
      QRcode_encodeString(APayload.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!Code || Code->width <= 0) return {};
  const int Width = Code->width;
  const int Size = Width + 2 * QuietZone;
  TQRMatrix Matrix(size_t(Size), std::vector<bool>(size_t(Size), false));
  for (int Row = 0; Row < Width; ++Row)
    for (int Col = 0; Col < Width; ++Col)
      // Bit 0 is the module's colour; the other bits describe its role.
      Matrix[size_t(Row + QuietZone)][size_t(Col + QuietZone)] = (Code->data[Row * Width + Col] & 1) != 0;
  return Matrix;
}

QImage RenderQR(const TQRMatrix& AMatrix, int AWidth, int AHeight) {
  const int Rows = int(AMatrix.size());
  const int Cols = Rows > 0 ? int(AMatrix.front().size()) : 0;
  int Module = Rows > 0 ? std::min(AWidth, AHeight) / Rows : 0;
  QSize Size(std::max(AWidth, 0), std::max(AHeight, 0));
  if (Module >= 1) {
    Size = QSize(Cols * Module * 2, Rows * Module * 2);
    Module *= 2;
  }
  QImage Picture(Size, QImage::Format_ARGB32);
  Picture.fill(0xFFFFFFFFu);
  if (Module < 1) return Picture;
  for (int Row = 0; Row < Rows; ++Row)
    for (int Col = 0; Col < Cols && Col < int(AMatrix[size_t(Row)].size()); ++Col) {
      if (!AMatrix[size_t(Row)][size_t(Col)]) continue;
      for (int Y = Row * Module; Y < (Row + 1) * Module; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
        std::fill(Line + Col * Module, Line + (Col + 1) * Module, 0xFF000000u);
      }
    }
  return Picture;
}

}  // namespace NotifyPairing
