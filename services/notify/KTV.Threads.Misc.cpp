#include "services/notify/KTV.Threads.Misc.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Config.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Utils.Misc.Media.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/KTV.Utils.Zlib.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* RelayService = "mailrelay";

std::string Utf8(const QString& AText) {
  return AText.toStdString();
}

// Posts ABody compressed to the relay's APath. True when the relay answered
// with a 2xx status; its reply is read and dropped. AWhat names the job in
// the log, which never shows the body, the user or the secret.
bool PostToRelay(const char* APath, const nlohmann::ordered_json& ABody, const char* AWhat) {
  TKTVHTTP HTTP;
  HTTP.SetDoRedirect(false);
  HTTP.SetMaxRedirects(2);
  HTTP.SetUserAgent(QStringLiteral("Varnok Zuro"));
  const std::string Json = ABody.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  HTTP.Document()->SetBytes(ZlibCompress(QByteArray::fromStdString(Json)));
  HTTP.Document()->SetPosition(0);
  HTTP.SetRequestHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
  HTTP.SetRequestHeader(QStringLiteral("Content-Encoding"), QStringLiteral("deflate"));
  HTTP.SetMimeType(QStringLiteral("application/json"));
  // The body goes from Document: the call must not clear it first.
  if (!HTTP.HTTPMethod(QStringLiteral("POST"), ServiceURL(QLatin1String(RelayService), QLatin1String(APath)),
                       false)) {
    CodeSite.SendError(QStringLiteral("%1: the mail relay could not be reached: %2")
                           .arg(QLatin1String(AWhat), HTTP.LastErrorText()));
    return false;
  }
  (void)HTTP.Text();
  const int Status = HTTP.ResultCode();
  if (Status < 200 || Status > 299) {
    CodeSite.SendError(QStringLiteral("%1: the mail relay answered %2").arg(QLatin1String(AWhat)).arg(Status));
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMailNotify

TMailNotify::TMailNotify(const TEMailNotifyList& AList, const QString& AReciever, const QString& AUserName,
                         const QString& APassword)
    : FUsername(AUserName), FPassword(APassword), FReciever(AReciever) {
  // Whole blocks: each text already ends in a line feed, and the list adds
  // one more per entry.
  for (int I = AList.Count() - 1; I >= 0; --I) FContent << AList.Items(I)->Text() << QString() << QString();
}

bool TMailNotify::Execute() {
  if (FContent.isEmpty()) return true;
  nlohmann::ordered_json Body;
  Body["username"] = Utf8(FUsername);
  Body["password"] = Utf8(FPassword);
  Body["secret"] = Utf8(KTV::Text::GetMD5(TServiceConfig::Key(QStringLiteral("mailrelaysecret")) + FUsername));
  Body["reciever"] = Utf8(FReciever);
  Body["mailcontent"] = Utf8(ContentText());
  return PostToRelay("/send", Body, "E-mail digest");
}

// ---------------------------------------------------------------------------
// TSysInfoMail

bool TSysInfoMail::Execute() {
  if (FContent.isEmpty()) return false;
  nlohmann::ordered_json Body;
  Body["username"] = Utf8(FUsername);
  Body["secret"] = Utf8(KTV::Text::GetMD5(TServiceConfig::Key(QStringLiteral("sysinfosecret"))));
  Body["mailcontent"] = Utf8(FContent);
  return PostToRelay("/sendsysinfo", Body, "System report");
}

// ---------------------------------------------------------------------------
// TImageDownload

QByteArray TImageDownload::Start() {
  const QString URL = FetchableURL(fURL);
  if (URL.isEmpty()) return QByteArray();
  QByteArray Body;
  {
    TKTVHTTP HTTP;
    ApplyProxySettings(fProxySettings, HTTP, /*AWithAuth=*/true);
    HTTP.SetTimeout(7000);
    HTTP.SetKeepAlive(false);
    HTTP.SetUseGZIP(true);
    HTTP.SetMaxBodyBytes(MaxPictureBytes);
    if (!HTTP.HTTPMethod(QStringLiteral("GET"), URL, true) || HTTP.ResultCode() != 200) return QByteArray();
    Body = HTTP.ResponseBytes();
  }
  // Nine bytes or fewer are no picture (an error text, an empty image).
  if (Body.size() <= 9) return QByteArray();
  if (!WriteThumbnail(Body, fIsDark, FTmpBmp)) return QByteArray();
  return FTmpBmp.Bytes();
}

bool TImageDownload::WriteThumbnail(const QByteArray& ABody, bool AIsDark, TMemoryStream& AStream) {
  AStream.Clear();
  QBuffer Buffer;
  Buffer.setData(ABody);
  if (!Buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader Reader(&Buffer);
  QImage Image;
  if (!Reader.read(&Image) || Image.isNull()) return false;
  // The height comes before the width.
  KTV::Media::ResizeBitmapToJPGStream(Image, AStream, ThumbHeight, ThumbWidth, AIsDark);
  AStream.SetPosition(0);
  return true;
}

void TImageDownload::LimitDecoding() {
  QImageReader::setAllocationLimit(DecodeLimitMB);
}
