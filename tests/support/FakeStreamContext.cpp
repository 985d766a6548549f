#include "FakeStreamContext.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

template <typename TSearch>
bool CopySearches(const _TObjectlist<TSearch>& ASource, _TObjectlist<TSearch>& ATarget, bool AOnlyActive) {
  for (int I = 0; I < ASource.Count(); ++I) {
    TSearch* Item = ASource.Items(I);
    if (AOnlyActive && !Item->IsActive) continue;
    auto Copy = std::make_unique<TSearch>();
    Copy->Assign(Item);
    ATarget.Add(std::move(Copy));
  }
  return true;
}

QString DefaultToken(const QDate& ADay) {
  const QByteArray Digest =
      QCryptographicHash::hash(ADay.toString(Qt::ISODate).toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
  return QString::fromLatin1(Digest.left(8));
}

}  // namespace

FakeStreamContext::FakeStreamContext()
    : FProperties(std::make_unique<TProperties>()),
      FClock([] { return QDate::currentDate(); }),
      FTokenFunction(DefaultToken) {
  FServerData.Server = QStringLiteral("127.0.0.1:1");
  FServerData.Alternative = FServerData.Server;
}

FakeStreamContext::~FakeStreamContext() = default;

void FakeStreamContext::NoteMainThreadCall() const {
  std::lock_guard<std::mutex> Guard(FCallerLock);
  QThread* Current = QThread::currentThread();
  if (std::find(FCallers.begin(), FCallers.end(), Current) == FCallers.end()) FCallers.push_back(Current);
}

std::vector<QThread*> FakeStreamContext::MainThreadOnlyCallers() const {
  std::lock_guard<std::mutex> Guard(FCallerLock);
  return FCallers;
}

bool FakeStreamContext::MainThreadOnlyCallsFrom(QThread* AThread) const {
  std::lock_guard<std::mutex> Guard(FCallerLock);
  return std::all_of(FCallers.begin(), FCallers.end(), [&](QThread* T) { return T == AThread; });
}

const TProperties& FakeStreamContext::CurrentProperties() const {
  NoteMainThreadCall();
  return *FProperties;
}

QString FakeStreamContext::DataHash() const {
  std::lock_guard<std::mutex> Guard(FHashLock);
  const QDate Today = FClock();
  if (Today != FHashDay || FHashToken.isEmpty()) {
    FHashDay = Today;
    FHashToken = FTokenFunction(Today);
    ++FRecomputations;
  }
  // A copy of its own: no text data is shared with the caller's thread.
  return QString(FHashToken.constData(), FHashToken.size());
}

void FakeStreamContext::SetDataHash(const QString& AToken) {
  std::lock_guard<std::mutex> Guard(FHashLock);
  FHashDay = FClock();
  FHashToken = AToken;
}

void FakeStreamContext::SetClock(std::function<QDate()> AClock) {
  std::lock_guard<std::mutex> Guard(FHashLock);
  FClock = std::move(AClock);
}

void FakeStreamContext::SetTokenFunction(std::function<QString(const QDate&)> AFunction) {
  std::lock_guard<std::mutex> Guard(FHashLock);
  FTokenFunction = std::move(AFunction);
}

bool FakeStreamContext::HasIPv6() const {
  NoteMainThreadCall();
  return FHasIPv6;
}

void FakeStreamContext::GetServerData(TServerData& AData) const {
  NoteMainThreadCall();
  AData.Server = FServerData.Server;
  AData.Alternative = FServerData.Alternative;
}

bool FakeStreamContext::GetSearchEntries(_TObjectlist<TKFZSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(KFZSearches, Entries, OnlyActive);
}
bool FakeStreamContext::GetSearchEntries(_TObjectlist<TTumbrilSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(TumbrilSearches, Entries, OnlyActive);
}
bool FakeStreamContext::GetSearchEntries(_TObjectlist<TTruckSmallSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(TruckSmallSearches, Entries, OnlyActive);
}
bool FakeStreamContext::GetSearchEntries(_TObjectlist<TTruckBigSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(TruckBigSearches, Entries, OnlyActive);
}
bool FakeStreamContext::GetSearchEntries(_TObjectlist<TTrailerSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(TrailerSearches, Entries, OnlyActive);
}
bool FakeStreamContext::GetSearchEntries(_TObjectlist<TTractorSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(TractorSearches, Entries, OnlyActive);
}
bool FakeStreamContext::GetSearchEntries(_TObjectlist<TCamperSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(CamperSearches, Entries, OnlyActive);
}
bool FakeStreamContext::GetSearchEntries(_TObjectlist<TBikeSearchEntry>& Entries, bool OnlyActive) {
  NoteMainThreadCall();
  return CopySearches(BikeSearches, Entries, OnlyActive);
}

bool FakeStreamContext::GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) {
  NoteMainThreadCall();
  const auto It = FPLZ.constFind(APostalcode);
  if (It == FPLZ.constEnd()) return false;
  Lat = It->first;
  Lon = It->second;
  return true;
}
