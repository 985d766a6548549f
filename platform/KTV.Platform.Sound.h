#pragma once

// Plays sound files (MP3, WAV) with Qt Multimedia on the GStreamer backend.
// The player lives on the thread that created it (the main thread); Play may
// be called from any thread: the request is always queued to the player's
// thread and the call returns at once. A sound stops after MaxPlayMS at the latest
// (without an audio device a sound never reports its end).

#include "KTV.PlatformServices.h"

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;
class QTimer;

class TMediaSoundPlayer : public QObject, public ISoundPlayer {
public:
  static constexpr int MaxPlayMS = 30000;

  TMediaSoundPlayer();
  ~TMediaSoundPlayer() override;

  void Play(const QString& AFileName) override;

  // Number of sounds started so far (on the player's thread).
  int StartedCount() const { return FStarted; }

private:
  void PlayHere(const QString& AFileName);

  QMediaPlayer* FPlayer = nullptr;
  QAudioOutput* FOutput = nullptr;
  QTimer* FLimit = nullptr;
  int FStarted = 0;
};
