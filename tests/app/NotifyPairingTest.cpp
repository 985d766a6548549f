// The companion push app's pairing code without a widget: the JSON payload
// (member order, escaping, UTF-8), the QR matrix against libqrencode's own
// modules, the picture's size and pixels, and the access id's form and
// spread.

#include "app/KTV.App.NotifyPairing.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <qrencode.h>

#include <QRegularExpression>
#include <QSet>

using namespace NotifyPairing;

namespace {

// A matrix of ASize rows whose dark modules follow ADark(row, column).
TQRMatrix Pattern(int ASize, const std::function<bool(int, int)>& ADark) {
  TQRMatrix M(size_t(ASize), std::vector<bool>(size_t(ASize), false));
  for (int R = 0; R < ASize; ++R)
    for (int C = 0; C < ASize; ++C) M[size_t(R)][size_t(C)] = ADark(R, C);
  return M;
}

}  // namespace

TEST(NotifyPairing, PayloadIsAnOrderedJsonObjectWithEscapedTexts) {
  EXPECT_EQ(PairingPayload(QStringLiteral("u"), QStringLiteral("ABCDEFGH")),
            QByteArray(R"({"app":"Varnok Zuro","user":"u","code":"ABCDEFGH"})"));

  // Quotes and backslashes stay inside the user's string: one object, three
  // members, the name read back as it was.
  const QString Tricky = QStringLiteral(R"(a"b\c)");
  const QByteArray Escaped = PairingPayload(Tricky, QStringLiteral("0A1B2C3D"));
  EXPECT_TRUE(Escaped.contains(R"("user":"a\"b\\c")")) << Escaped.constData();
  const QString Injection = QStringLiteral(R"(x","code":"EVIL)");
  for (const QString& User : {Tricky, Injection}) {
    const auto Parsed = nlohmann::json::parse(PairingPayload(User, QStringLiteral("0A1B2C3D")).toStdString());
    ASSERT_TRUE(Parsed.is_object());
    EXPECT_EQ(Parsed.size(), 3u);
    EXPECT_EQ(QString::fromStdString(Parsed.at("user").get<std::string>()), User);
    EXPECT_EQ(Parsed.at("code").get<std::string>(), "0A1B2C3D");
    EXPECT_EQ(Parsed.at("app").get<std::string>(), "Varnok Zuro");
  }

  // UTF-8 bytes, not \u escapes and not Latin-1.
  const QByteArray Umlaut = PairingPayload(QStringLiteral("Jürgen"), QStringLiteral("0A1B2C3D"));
  EXPECT_TRUE(Umlaut.contains("\"user\":\"J\xC3\xBCrgen\"")) << Umlaut.constData();
}

TEST(NotifyPairing, MatrixIsLibqrencodesCodeInsideAQuietZone) {
  const QByteArray Payload = PairingPayload(QStringLiteral("u"), QStringLiteral("ABCDEFGH"));
  QRcode* Own = QRcode_encodeString(Payload.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  ASSERT_NE(Own, nullptr);
  const int Width = Own->width;
  const TQRMatrix M = QRMatrix(Payload);
  ASSERT_EQ(int(M.size()), Width + 4);
  int Dark = 0;
  for (int R = 0; R < Width + 4; ++R) {
    ASSERT_EQ(int(M[size_t(R)].size()), Width + 4);
    for (int C = 0; C < Width + 4; ++C) {
      const bool Border = R < 2 || C < 2 || R >= Width + 2 || C >= Width + 2;
      if (Border) {
        EXPECT_FALSE(M[size_t(R)][size_t(C)]) << R << "," << C;
        continue;
      }
      const bool Expected = (Own->data[(R - 2) * Width + (C - 2)] & 1) != 0;
      EXPECT_EQ(M[size_t(R)][size_t(C)], Expected) << R << "," << C;
      Dark += Expected;
    }
  }
  QRcode_free(Own);
  // The bytes carry more than the colour: a matrix read from the whole byte
  // would be almost all dark.
  EXPECT_GT(Dark, Width * Width / 4);
  EXPECT_LT(Dark, Width * Width * 3 / 4);
}

TEST(NotifyPairing, RenderDrawsEachModuleAtTwiceTheFittingSize) {
  // A 33-row matrix in 110 x 110: module 110 / 33 = 3, drawn at 6.
  const TQRMatrix M = Pattern(33, [](int R, int C) { return (R * 7 + C * 3) % 5 < 2; });
  const QImage Picture = RenderQR(M, 110, 110);
  ASSERT_EQ(Picture.size(), QSize(198, 198));
  for (int R = 0; R < 33; ++R)
    for (int C = 0; C < 33; ++C) {
      const QRgb Expected = M[size_t(R)][size_t(C)] ? 0xFF000000u : 0xFFFFFFFFu;
      // A corner and the far corner of each module's square.
      EXPECT_EQ(Picture.pixel(6 * C + 1, 6 * R + 1), Expected) << R << "," << C;
      EXPECT_EQ(Picture.pixel(6 * C + 5, 6 * R + 5), Expected) << R << "," << C;
    }

  // The smaller side decides the module: 33 rows in 200 x 70 -> 2, drawn at 4.
  EXPECT_EQ(RenderQR(M, 200, 70).size(), QSize(132, 132));

  // Too many rows for the area, or none: a white picture of the area.
  for (const TQRMatrix& Empty : {Pattern(111, [](int, int) { return true; }), TQRMatrix{}}) {
    const QImage White = RenderQR(Empty, 110, 110);
    ASSERT_EQ(White.size(), QSize(110, 110));
    bool AllWhite = true;
    for (int Y = 0; Y < 110; ++Y)
      for (int X = 0; X < 110; ++X) AllWhite = AllWhite && White.pixel(X, Y) == 0xFFFFFFFFu;
    EXPECT_TRUE(AllWhite);
  }
}

TEST(NotifyPairing, UniqueCodesAreEightHexDigitsWithoutRepeats) {
  const QRegularExpression Form(QStringLiteral("^[0-9A-F]{8}$"));
  QSet<QString> Seen;
  for (int I = 0; I < 10000; ++I) {
    const QString Code = KTV::Text::GenerateUniqueCode();
    ASSERT_TRUE(Form.match(Code).hasMatch()) << Code.toStdString();
    Seen.insert(Code);
  }
  // 10000 draws of 32 bits hold one repeat in about 1 run of 86 (birthday
  // bound) and two in about 1 of 15000, so one is allowed. Fewer than 100000
  // values per machine would give about 460 repeats.
  EXPECT_GE(Seen.size(), 9999);
}
