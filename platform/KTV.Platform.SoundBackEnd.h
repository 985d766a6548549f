#pragma once

// The media back end under the sound pool (KTV.Platform.Sound): it makes the
// sounds, and each sound plays one file. Every call into a back end (making
// a sound, SetSource, Play, Stop, deleting it) can hang inside the media
// library, so the pool makes them only on a thread of its own, never on the
// window thread.
//
// TQtSoundBackEnd plays through Qt Multimedia (QMediaPlayer with a
// QAudioOutput) on its GStreamer back end. Tests put a stand-in in its place.

#include <QString>

#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QObject;

class ISoundBackEnd {
public:
  // One sound. Made, used and deleted on one thread; it reports on that
  // thread, also from inside its own calls.
  class ISound {
  public:
    virtual ~ISound() = default;
    virtual void SetSource(const QString& AFileName) = 0;
    virtual void Play() = 0;
    // Stops the sound unless it is stopped already.
    virtual void Stop() = 0;
    // The sound is in the playing state.
    virtual bool IsPlaying() const = 0;
  };

  virtual ~ISoundBackEnd() = default;
  // A new sound on the calling thread. AOnOver is called whenever the back
  // end reports that the sound is over: its end, an error, a file it cannot
  // play, the stopped state. May be called from any thread at the same time.
  virtual std::unique_ptr<ISound> NewSound(std::function<void()> AOnOver) = 0;
};

// Qt Multimedia on GStreamer (the FFmpeg back end of this Qt version has
// crashed on these machines).
class TQtSoundBackEnd final : public ISoundBackEnd {
public:
  TQtSoundBackEnd();
  std::unique_ptr<ISound> NewSound(std::function<void()> AOnOver) override;
};

// A sound of TQtSoundBackEnd: a media player with an audio output of its own.
class TQtMediaSound final : public ISoundBackEnd::ISound {
public:
  explicit TQtMediaSound(std::function<void()> AOnOver);
  ~TQtMediaSound() override;
  TQtMediaSound(const TQtMediaSound&) = delete;
  TQtMediaSound& operator=(const TQtMediaSound&) = delete;

  void SetSource(const QString& AFileName) override;
  void Play() override;
  void Stop() override;
  bool IsPlaying() const override;

  // The player, for a look at what it reports (on the sound's own thread).
  QMediaPlayer* Player() const { return FPlayer.get(); }

private:
  std::function<void()> FOnOver;
  // The output goes after the player that plays into it.
  std::unique_ptr<QAudioOutput> FOutput;
  std::unique_ptr<QMediaPlayer> FPlayer;
  // The receiver of the player's reports; gone first, which disconnects them.
  std::unique_ptr<QObject> FReceiver;
};
