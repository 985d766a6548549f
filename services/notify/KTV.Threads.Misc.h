#pragma once

// Three short network jobs of the data module. None is a thread of its own:
// the caller creates one inside a task of its background pool, runs it there
// and frees it. Each makes its own HTTP client.
//
// TMailNotify: the queued e-mail blocks as one message through the mail
// relay ("/send"), which mails them to the dealer's address.
// TSysInfoMail: the system report through the same relay to support
// ("/sendsysinfo").
// TImageDownload: one ad's picture as the list's thumbnail (103 x 70 JPEG).
// It only fetches and scales; the caller puts the bytes into the row on the
// main thread.
//
// The relay's address is the service "mailrelay" (https, or http to a
// loopback host only), so the account password in the body never travels in
// clear. The relay's "secret" texts are the [keys] settings "mailrelaysecret"
// and "sysinfosecret"; neither they nor the account data are ever logged.

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"
#include "services/notify/KTV.Defines.Notify.EMail.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TMailNotify {
public:
  // The body is made here, from the last block of AList to the first (the
  // newest ad first): each block's text as one entry, then two empty
  // entries. AList is only read; the caller keeps it.
  TMailNotify(const TEMailNotifyList& AList, const QString& AReciever, const QString& AUserName,
              const QString& APassword);

  // Posts the message; true when the relay answered with a 2xx status.
  // Nothing is sent for an empty body, and that counts as done (true): there
  // was nothing to deliver. Blocks for the request's time.
  bool Execute();

  // The body as it goes into "mailcontent": the entries, each followed by a
  // line feed.
  QString ContentText() const { return GetLinesText(FContent); }

private:
  QString FUsername;
  QString FPassword;
  QString FReciever;
  QStringList FContent;
};

class TSysInfoMail {
public:
  TSysInfoMail(const QString& AUserName, const QString& AContent) : FUsername(AUserName), FContent(AContent) {}

  // Posts the report; true when the relay answered with a 2xx status. An
  // empty report is not sent and answers false: no report reached support.
  bool Execute();

private:
  QString FUsername;
  QString FContent;
};

class TImageDownload {
public:
  // The list's thumbnail size; the picture is fitted in, centred, the rest
  // white or, with the dark appearance, grey A9A9A9.
  static constexpr int ThumbWidth = 103;
  static constexpr int ThumbHeight = 70;
  // The largest picture body taken.
  static constexpr qint64 MaxPictureBytes = qint64(10) * 1024 * 1024;
  // The most memory one decoded picture may take, in MB, for every image
  // reader of the process.
  static constexpr int DecodeLimitMB = 128;

  // AProxy and AIsDark are taken by the caller on the main thread when it
  // queues the download: the job never reads the settings itself.
  TImageDownload(const QString& AURL, bool AIsDark, const TKTVProxySetting& AProxy)
      : fURL(AURL), fIsDark(AIsDark), fProxySettings(AProxy) {}

  // Fetches the picture and returns the thumbnail's JPEG bytes; empty when
  // the address is not one to fetch, the request failed, the status is not
  // 200, the body has 9 bytes or fewer or more than MaxPictureBytes, or the
  // bytes are no picture the readers can decode. Runs on the calling
  // thread (any but the main thread) and blocks while it fetches.
  QByteArray Start();

  // ABody decoded and written as the thumbnail into AStream (cleared first,
  // rewound afterwards); false when ABody is no picture that can be
  // decoded. Any thread.
  static bool WriteThumbnail(const QByteArray& ABody, bool AIsDark, TMemoryStream& AStream);

  // Sets DecodeLimitMB as the image readers' allocation limit. Once, at
  // the program's start, before any picture is decoded.
  static void LimitDecoding();

private:
  QString fURL;
  bool fIsDark;
  TKTVProxySetting fProxySettings;
  TMemoryStream FTmpBmp;
};
