#pragma once

// The online services as the row actions reach them: the telephone, the
// number re-fetch and the picture download. Each records its calls with the
// thread they ran on.
//
// A re-fetch runs on a worker of its own: it sleeps RefetchSleepMs, then
// answers on the main thread as a real one does: with RefetchNumbers set,
// the numbers (in a new copy of the ad) go to the data module's
// UMNUMBER_RELOADED, or UMNUMBER_RELOADED_DIRECTCALL for a direct call;
// without numbers the not-loaded callback runs. The copy a re-fetch was
// given stays in its record. Call JoinWorkers before the data module goes.
//
// The picture download answers the bytes set for a URL (empty otherwise);
// while Hold is on every download waits until it is released.

#include "app/KTV.App.OnlineServices.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QThread;

class TFakeRowServices : public TNullOnlineServices {
public:
  struct TCall {
    QString Number;
    QString IntID;
    QThread* Thread = nullptr;
  };
  struct TRefetchCall {
    TRefetchKind Kind = TRefetchKind::rkMobile;
    bool IsDirectCall = false;
    // The copy the re-fetch was given.
    std::shared_ptr<TDataEntry> Entry;
    QThread* CallerThread = nullptr;
    // Set by the worker when it begins.
    std::shared_ptr<std::atomic<QThread*>> WorkerThread;
    std::shared_ptr<std::atomic<bool>> Finished;
    // How long StartRefetch took, in milliseconds.
    qint64 ReturnedAfterMs = 0;
  };
  struct TReload {
    QString Kind;  // "AutoScout24", "Quoka"
    QString IntID;
    QThread* Thread = nullptr;
  };
  struct TFetch {
    QString URL;
    bool IsDark = false;
    QThread* Thread = nullptr;
  };
  // Shared with the fetchers the data module owns.
  struct TPictures {
    std::mutex Lock;
    std::condition_variable Wake;
    QHash<QString, QByteArray> Replies;
    QList<TFetch> Fetches;
    bool Hold = false;
    int Waiting = 0;
  };

  TFakeRowServices();
  ~TFakeRowServices() override;

  ITelecom& Telecom() override;
  void StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                    std::function<void()> AOnNotLoaded) override;
  void ReloadAS24Data(TDataEntry& AEntry) override;
  void ReloadQuokaData(TDataEntry& AEntry) override;
  std::unique_ptr<IPictureFetcher> CreatePictureFetcher() override;

  // Waits for every re-fetch worker (their answers may still be queued).
  void JoinWorkers();

  // Scripts.
  int RefetchSleepMs = 0;
  QStringList RefetchNumbers;

  // Records (main thread, except Pictures under its lock).
  QList<TCall> Calls;
  std::vector<TRefetchCall> Refetches;
  QList<TReload> Reloads;
  // Written into the ad's Telephone by ReloadAS24Data and ReloadQuokaData
  // (nothing when empty), as a page that names the numbers.
  QStringList ReloadNumbers;
  // How long ReloadAS24Data takes, in milliseconds (a slow page).
  int ReloadSleepMs = 0;
  int NotLoadedAnswers = 0;
  std::shared_ptr<TPictures> Pictures = std::make_shared<TPictures>();
  // Lets held downloads go on.
  void ReleasePictures();
  // Downloads waiting for the release now.
  int PicturesWaiting();

private:
  class TPhone;
  std::unique_ptr<TPhone> FPhone;
  std::vector<std::thread> FWorkers;
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
