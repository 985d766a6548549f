#pragma once

// The registry's senders and picture fetcher on the short network jobs of
// KTV.Threads.Misc: each call makes its job, runs it on the caller's thread
// and frees it. They hold no state, so one object serves any thread, and
// they block: call them from a background task, never on the main thread.

#include "app/KTV.App.OnlineServices.h"

// The e-mail queue's relay: the batch as one digest through TMailNotify.
// The answer is the relay's: false keeps the batch in the queue for a later
// try.
class TMailRelayApp final : public IMailRelay {
public:
  bool Send(const TEMailNotifyList& ABatch, const QString& AReciever, const QString& AUserName,
            const QString& APassword) override;
};

// The system report through TSysInfoMail.
class TSysInfoSender final : public ISysInfoSender {
public:
  bool Send(const QString& AUserName, const QString& AReport) override;
};

// An ad's thumbnail through TImageDownload; the caller hands the bytes to
// the row on the main thread.
class TPictureFetcherApp final : public IPictureFetcher {
public:
  QByteArray Fetch(const QString& AURL, bool AIsDark, const TKTVProxySetting& AProxy) override;
};
