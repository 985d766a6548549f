/*
 * Runs each short network job as a temporary object on the caller's thread and returns the job's
 * own answer once it has finished. The three factory methods at the end hand these stateless
 * wrappers out as interfaces, and the unique_ptr makes the receiver their owner.
 */
#include "app/KTV.App.MiscJobs.h"

#include "app/KTV.App.OnlineServicesApp.h"
#include "services/notify/KTV.Threads.Misc.h"

bool TMailRelayApp::Send(const TEMailNotifyList& ABatch, const QString& AReciever, const QString& AUserName,
                         const QString& APassword) {
  return TMailNotify(ABatch, AReciever, AUserName, APassword).Execute();
}

bool TSysInfoSender::Send(const QString& AUserName, const QString& AReport) {
  return TSysInfoMail(AUserName, AReport).Execute();
}

QByteArray TPictureFetcherApp::Fetch(const QString& AURL, bool AIsDark, const TKTVProxySetting& AProxy) {
  return TImageDownload(AURL, AIsDark, AProxy).Start();
}

std::unique_ptr<IMailRelay> TOnlineServicesApp::CreateMailRelay() {
  return std::make_unique<TMailRelayApp>();
}

std::unique_ptr<ISysInfoSender> TOnlineServicesApp::CreateSysInfoSender() {
  return std::make_unique<TSysInfoSender>();
}

std::unique_ptr<IPictureFetcher> TOnlineServicesApp::CreatePictureFetcher() {
  return std::make_unique<TPictureFetcherApp>();
}
