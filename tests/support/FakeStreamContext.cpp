/*
 * Serves settable values to the stream code and notes which threads ask for them. Methods meant
 * for the main thread pass through NoteMainThreadCall, which records the thread instead of
 * failing, so a test checks the list afterwards. DataHash is not recorded and has its own lock.
 * The clock and the token function run under that lock, so they must not call DataHash or the
 * setters that take it.
 */
#include "FakeStreamContext.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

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
  // Both addresses point to port 1 on the loopback address until a test changes them through
  // ServerData.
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

// Also true when no call has been recorded at all.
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
  // An empty token counts as missing, so a token function that returns one is asked again on each
  // call.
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
  // Stamped with the clock's day, so set the clock first: moving it to another day afterwards
  // discards this token.
  FHashDay = FClock();
  FHashToken = AToken;
}

void FakeStreamContext::SetClock(std::function<QDate()> AClock) {
  std::lock_guard<std::mutex> Guard(FHashLock);
  FClock = std::move(AClock);
}

void FakeStreamContext::SetTokenFunction(std::function<QString(const QDate&)> AFunction) {
  std::lock_guard<std::mutex> Guard(FHashLock);
  // A token already held for the current day stays; the new function is used at the next
  // recomputation.
  FTokenFunction = std::move(AFunction);
}

bool FakeStreamContext::HasIPv6() const {
  NoteMainThreadCall();
  return FHasIPv6;
}

void FakeStreamContext::GetServerData(TServerData& AData) const {
  NoteMainThreadCall();
  // Just these two fields are written, so anything else in AData stays as the caller left it.
  AData.Server = FServerData.Server;
  AData.Alternative = FServerData.Alternative;
}

bool FakeStreamContext::GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries,
                                           bool OnlyActive) {
  NoteMainThreadCall();
  return TListStreamContext::GetSearchEntriesOf(AType, Entries, OnlyActive);
}

bool FakeStreamContext::GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) {
  NoteMainThreadCall();
  const auto It = FPLZ.constFind(APostalcode);
  // An unknown code leaves Lat and Lon unchanged.
  if (It == FPLZ.constEnd()) return false;
  Lat = It->first;
  Lon = It->second;
  return true;
}
