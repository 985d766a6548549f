#pragma once

// Plays sound files (MP3, WAV) with Qt Multimedia on the GStreamer backend.
// The players live on the thread that created this object (the main thread);
// Play may be called from any thread: the request is always queued to that
// thread and the call returns at once.
//
// Every sound plays on its own, beside the ones still playing, in one of at
// most MaxPlayers places. A place is free again when its sound ends, fails or
// reaches the time limit; only when all of them are busy is the oldest sound
// stopped to make room for the new one. A sound stops after AMaxPlayMS at the
// latest (without an audio device a sound may never report its end, and its
// place would stay busy for good).
//
// Each sound gets a media player of its own, which is disconnected and thrown
// away when the sound is over: the back end can report the end or an error of
// a stopped sound late, after its place holds the next one, and a reused
// player would hand that report to the new sound and end it.

#include "core/KTV.PlatformServices.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QAudioOutput;
class QMediaPlayer;
class QTimer;

class TMediaSoundPlayer : public QObject, public ISoundPlayer {
public:
  static constexpr int MaxPlayMS = 30000;
  static constexpr int MaxPlayers = 4;

  explicit TMediaSoundPlayer(int AMaxPlayMS = MaxPlayMS);
  ~TMediaSoundPlayer() override;

  void Play(const QString& AFileName) override;

  // What follows is read on the players' thread.

  // Number of sounds started so far.
  int StartedCount() const { return FStarted; }
  // Number of places made so far (never more than MaxPlayers).
  int PlayerCount() const { return static_cast<int>(FSlots.size()); }
  // Number of sounds stopped early to make room for a newer one.
  int CutOffCount() const { return FCutOff; }
  // The files whose players are in the playing state right now, oldest sound first.
  QStringList PlayingFiles() const;

private:
  struct TSlot {
    QMediaPlayer* Player = nullptr;  // only while the place holds a sound
    QAudioOutput* Output = nullptr;
    QTimer* Limit = nullptr;
    QString File;
    quint64 Serial = 0;  // start order; the smallest busy one is the oldest sound
    bool Busy = false;
  };

  void PlayHere(const QString& AFileName);
  size_t TakeSlot();
  size_t AddSlot();
  void StartPlayer(size_t AIndex);
  void Finish(size_t AIndex);

  int FMaxPlayMS;
  std::vector<TSlot> FSlots;
  quint64 FSerial = 0;
  int FStarted = 0;
  int FCutOff = 0;
};
