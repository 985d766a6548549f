#include "app/KTV.App.SessionState.h"

#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.h"

#include <QDate>

void TSessionState::SetUserData(const QString& AName, TDateTime AServerDate, const QString& ASecret) {
  AssertMainThread();
  std::lock_guard<std::mutex> Guard(FHashLock);
  FUserData.Name = AName;
  FUserData.ServerDate = AServerDate;
  FUserData.Secret = ASecret;
  FCurHash.clear();
}

TDMUserData TSessionState::UserData() const {
  std::lock_guard<std::mutex> Guard(FHashLock);
  return FUserData;
}

QString TSessionState::MakeDataHash(int AYear, int ADayOfYear, const QString& ASecret) {
  // The one place where the token's parts are joined.
  const QString Joined = QString::number(AYear) + QString::number(ADayOfYear) +
                         TServiceConfig::Key(QStringLiteral("datahash")) + ASecret;
  return TMiscUtils::GetMD5(Joined).left(8);
}

QString TSessionState::DataHash(const IClock& AClock) const {
  std::lock_guard<std::mutex> Guard(FHashLock);
  TDateTime ServerDate = FUserData.ServerDate;
  QString Secret = FUserData.Secret;
  if (ServerDate == 0) {
    // Nobody signed in yet: today, no secret.
    ServerDate = AClock.Now();
    Secret.clear();
  }
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(ServerDate, Year, Month, Day);
  const int DayOfYear = QDate(Year, Month, Day).dayOfYear();
  if (FCurHash.isEmpty() || DayOfYear != FLastDayOfYear) {
    FCurHash = MakeDataHash(Year, DayOfYear, Secret);
    FLastDayOfYear = quint16(DayOfYear);
    ++FHashComputations;
  }
  // A copy of its own: the caller's thread shares no text data with ours.
  return QString(FCurHash.constData(), FCurHash.size());
}

int TSessionState::DataHashComputations() const {
  std::lock_guard<std::mutex> Guard(FHashLock);
  return FHashComputations;
}

void TSessionState::SetCredentials(const QString& AUsername, const QString& APassword) {
  FTUsername = AUsername;
  FTPassword = APassword;
}

void TSessionState::ResetTicks(qint64 ATick) {
  FLastSound = ATick;
  FLastParkingNotify = ATick;
  // 0: never checked, so the first refresh of the parking place is allowed.
  FLastParkingCheck = 0;
  FLastNewCar = ATick;
  FLastCountUpdate = ATick;
  FLastParkingNotifyID = -1;
  FLastMSGNotify = ATick - MSGNotifyLeadMs;
}
