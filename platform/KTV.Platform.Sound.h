#pragma once

// Plays sound files (MP3, WAV) through a media back end
// (KTV.Platform.SoundBackEnd: Qt Multimedia on GStreamer unless told
// otherwise).
//
// Every sound plays on its own, beside the ones still playing, in one of at
// most MaxPlayers places. A place is free again when its sound ends, fails or
// reaches the time limit; only when all of them are busy is the oldest sound
// stopped to make room for the new one. A sound stops after MaxPlayMS at the
// latest (without an audio device a sound may never report its end, and its
// place would stay busy for good). Each sound gets a back-end sound of its
// own, which is stopped and thrown away when the sound is over: the back end
// can report the end or an error of a stopped sound late, after its place
// holds the next one, and such a report must not end the new sound.
//
// The media back end can hang inside a call for good (GStreamer's WAV and MP3
// parsers can deadlock with the player while a source is set or a sound is
// stopped). So every call into it (making a sound, SetSource, Play, Stop,
// deleting) runs on a sound thread of the pool's own; the thread that made
// the pool (the window thread) only queues requests and never waits for that
// thread. A watchdog on the pool's thread looks at the media call in flight:
// one that has not returned after GiveUpMS gives up that thread and its
// sounds for good (never waited for, never deleted while it runs; should it
// come back, it throws its sounds away and ends without playing another);
// this is logged once and the next sound starts on a new thread. Sounds
// queued to the thread given up are dropped. Closing (the destructor, or the
// end of the application's event loop) waits at most CloseWaitMS for the
// sound thread to stop its sounds and end, and leaves it behind after that.
//
// Play may be called from any thread: the request is queued to the pool's
// thread and the call returns at once. The counters below may be read from
// any thread.

#include "core/KTV.PlatformServices.h"
#include "platform/KTV.Platform.SoundBackEnd.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QThread;

struct TSoundPoolOptions {
  static constexpr int DefaultMaxPlayMS = 30000;
  static constexpr int DefaultGiveUpMS = 20000;
  static constexpr int DefaultCloseWaitMS = 2000;

  // The longest a sound plays.
  int MaxPlayMS = DefaultMaxPlayMS;
  // A media call that has not returned after this long gives its thread up.
  int GiveUpMS = DefaultGiveUpMS;
  // The longest closing waits for the sound thread.
  int CloseWaitMS = DefaultCloseWaitMS;
  // Null: Qt Multimedia (TQtSoundBackEnd).
  std::shared_ptr<ISoundBackEnd> BackEnd;
};

class TMediaSoundPlayer : public QObject, public ISoundPlayer {
public:
  static constexpr int MaxPlayMS = TSoundPoolOptions::DefaultMaxPlayMS;
  static constexpr int MaxPlayers = 4;

  explicit TMediaSoundPlayer(int AMaxPlayMS = MaxPlayMS);
  explicit TMediaSoundPlayer(TSoundPoolOptions AOptions);
  ~TMediaSoundPlayer() override;

  void Play(const QString& AFileName) override;
  // Stops the sounds and ends the sound thread, waiting for it at most
  // CloseWaitMS; later sounds play nothing. Runs by itself when the
  // application's event loop ends. On the pool's thread.
  void Close();

  // Number of sounds started so far.
  int StartedCount() const;
  // Number of places the current sound thread has made (never more than MaxPlayers).
  int PlayerCount() const;
  // Number of sounds stopped early to make room for a newer one.
  int CutOffCount() const;
  // Number of sound threads given up because a media call did not return.
  int GivenUpCount() const;
  // The files whose sounds are in the playing state, oldest sound first.
  QStringList PlayingFiles() const;
  // The longest the pool's thread spent in one of the pool's own calls
  // (queueing a sound, the watchdog; closing aside), in microseconds: as the
  // clock on the wall goes, and in that thread's own processor time.
  qint64 LongestWindowCallUS() const;
  qint64 LongestWindowCallCpuUS() const;

private:
  struct TShared;
  struct TThreadState;
  class TWorker;
  class TSoundThread;
  class TWindowCall;

  void PlayHere(const QString& AFileName);
  void StartThread();
  void Watch();
  void GiveUp(const QString& AMessage);

  TSoundPoolOptions FOptions;
  std::shared_ptr<TShared> FShared;
  // The current sound thread, its worker and its state; none before the
  // first sound and after a thread was given up.
  QThread* FThread = nullptr;
  TWorker* FWorker = nullptr;
  std::shared_ptr<TThreadState> FState;
  QTimer FWatch;
  bool FClosed = false;
};
