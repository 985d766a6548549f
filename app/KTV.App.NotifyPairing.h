#pragma once

// The pairing code of the companion push app: the JSON text the phone scans
// and the QR code it is drawn as. No widget: the settings dialog shows the
// picture.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

// A QR code as rows of modules, true = dark; square, quiet zone included.
using TQRMatrix = std::vector<std::vector<bool>>;

namespace NotifyPairing {

// Modules of white border on every side of the code.
inline constexpr int QuietZone = 2;

// {"app":"Varnok Zuro","user":<AUser>,"code":<ACode>}: members in this
// order, no blanks, the texts escaped as JSON strings, UTF-8.
QByteArray PairingPayload(const QString& AUser, const QString& ACode);

// The payload as a QR code (the smallest version that holds it, error
// correction level M, 8-bit mode) with the quiet zone around it; empty when
// it cannot be encoded.
TQRMatrix QRMatrix(const QByteArray& APayload);

// The code drawn for an area of AWidth x AHeight: the module is
// min(AWidth, AHeight) / rows pixels (integer division); from 1 pixel on the
// picture is drawn at twice that module, columns x module x 2 by
// rows x module x 2 pixels, for sharp edges when it is scaled down into the
// area. A code too large for the area (module 0) or without rows gives a
// white picture of the area's size.
QImage RenderQR(const TQRMatrix& AMatrix, int AWidth, int AHeight);

}  // namespace NotifyPairing
