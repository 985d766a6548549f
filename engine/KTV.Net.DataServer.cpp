/*
 * Turns a configured server address into a request prefix and reply bytes into text. The address
 * goes through the service configuration's origin check in every accepted form. For a body, the
 * declared charset is looked at first, then the bytes themselves are checked, and Windows-1252 is
 * the fallback.
 */
#include "engine/KTV.Net.DataServer.h"

#include "core/KTV.ServiceConfig.h"

#include <QStringList>

bool IsSingleByteCharset(const QString& ACharset) {
  return ACharset == QLatin1String("windows-1252") || ACharset == QLatin1String("cp1252") ||
         ACharset == QLatin1String("iso-8859-1") || ACharset == QLatin1String("latin1") ||
         ACharset == QLatin1String("us-ascii");
}

namespace {

QString WithoutTrailingSlash(const QString& AOrigin) {
  return AOrigin.endsWith(QLatin1Char('/')) ? AOrigin.left(AOrigin.size() - 1) : AOrigin;
}

}  // namespace

std::optional<QString> DataServerBaseURL(const QString& AText) {
  const QString Text = AText.trimmed();
  if (Text.isEmpty()) return std::nullopt;
  if (Text.contains(QLatin1String("://"))) {
    // Written with a scheme: https to any host, http to loopback only.
    if (!TServiceConfig::IsAcceptedOrigin(Text)) return std::nullopt;
    return WithoutTrailingSlash(Text);
  }
  // A bare "host[:port]": plain http is accepted for a loopback host only,
  // so the http form passes exactly when the host is a loopback address.
  const QString Http = QLatin1String("http://") + Text;
  // The order matters: https is accepted for any host, so trying it first would give
  // "localhost:8080" an https address and the http form would never be reached.
  if (TServiceConfig::IsAcceptedOrigin(Http)) return WithoutTrailingSlash(Http);
  const QString Https = QLatin1String("https://") + Text;
  if (TServiceConfig::IsAcceptedOrigin(Https)) return WithoutTrailingSlash(Https);
  return std::nullopt;
}

QString ContentTypeCharset(const QString& AContentType) {
  const QStringList Parts = AContentType.split(QLatin1Char(';'));
  // Part 0 is the media type, so the search starts at 1. The first charset parameter wins:
  // text/html; charset="UTF-8" gives utf-8.
  for (qsizetype I = 1; I < Parts.size(); ++I) {
    const QString Param = Parts.at(I).trimmed();
    const qsizetype Eq = Param.indexOf(QLatin1Char('='));
    if (Eq < 0) continue;
    if (Param.left(Eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0) continue;
    QString Value = Param.mid(Eq + 1).trimmed();
    if (Value.size() >= 2 && Value.startsWith(QLatin1Char('"')) && Value.endsWith(QLatin1Char('"')))
      Value = Value.mid(1, Value.size() - 2).trimmed();
    return Value.toLower();
  }
  return QString();
}

bool IsValidUtf8(const QByteArray& ABytes) {
  const auto* P = reinterpret_cast<const unsigned char*>(ABytes.constData());
  const qsizetype N = ABytes.size();
  qsizetype I = 0;
  while (I < N) {
    const unsigned char B = P[I];
    if (B < 0x80) {
      ++I;
      continue;
    }
    // The lead byte sets the sequence length and the range of the second byte. C0 and C1 could
    // only start overlong forms, so they end in the final else, as do stray continuation bytes and
    // F5 upwards.
    int Len = 0;
    unsigned char Lo = 0x80, Hi = 0xBF;  // allowed range of the second byte
    if (B >= 0xC2 && B <= 0xDF) {
      Len = 2;
    } else if (B == 0xE0) {
      Len = 3;
      Lo = 0xA0;  // no overlong forms
    } else if (B >= 0xE1 && B <= 0xEC) {
      Len = 3;
    } else if (B == 0xED) {
      Len = 3;
      Hi = 0x9F;  // no surrogates
    } else if (B >= 0xEE && B <= 0xEF) {
      Len = 3;
    } else if (B == 0xF0) {
      Len = 4;
      Lo = 0x90;
    } else if (B >= 0xF1 && B <= 0xF3) {
      Len = 4;
    } else if (B == 0xF4) {
      Len = 4;
      Hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // Must come before the reads below, which would otherwise run past the end of a cut-off
    // sequence.
    if (I + Len > N) return false;
    if (P[I + 1] < Lo || P[I + 1] > Hi) return false;
    for (int K = 2; K < Len; ++K)
      if ((P[I + K] & 0xC0) != 0x80) return false;
    I += Len;
  }
  return true;
}

QString DecodeReplyBody(const QByteArray& ABytes, const QString& AContentType) {
  if (IsSingleByteCharset(ContentTypeCharset(AContentType))) return DecodeWindows1252(ABytes);
  // One bad sequence switches the whole body, not just that spot; a lone E9 then reads as "é"
  // instead of a replacement character.
  if (!IsValidUtf8(ABytes)) return DecodeWindows1252(ABytes);
  return QString::fromUtf8(ABytes);
}
