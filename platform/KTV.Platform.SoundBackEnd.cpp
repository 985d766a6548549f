#include "platform/KTV.Platform.SoundBackEnd.h"
#include "core/KTV.Utils.Misc.ChildStart.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <utility>

TQtSoundBackEnd::TQtSoundBackEnd() {
  // Before the first player: Qt Multimedia picks its back end once. For the
  // program only: the programs it starts get the variable as it was given.
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
    KTV::Process::SetOwnEnvironmentVariable("QT_MEDIA_BACKEND", "gstreamer");
}

std::unique_ptr<ISoundBackEnd::ISound> TQtSoundBackEnd::NewSound(std::function<void()> AOnOver) {
  return std::make_unique<TQtMediaSound>(std::move(AOnOver));
}

TQtMediaSound::TQtMediaSound(std::function<void()> AOnOver)
    : FOnOver(std::move(AOnOver)),
      FOutput(std::make_unique<QAudioOutput>()),
      FPlayer(std::make_unique<QMediaPlayer>()),
      FReceiver(std::make_unique<QObject>()) {
  FPlayer->setAudioOutput(FOutput.get());
  QMediaPlayer* const P = FPlayer.get();
  QObject* const R = FReceiver.get();
  const auto Over = [this] {
    if (FOnOver) FOnOver();
  };
  QObject::connect(P, &QMediaPlayer::mediaStatusChanged, R, [Over](QMediaPlayer::MediaStatus AStatus) {
    if (AStatus == QMediaPlayer::EndOfMedia || AStatus == QMediaPlayer::InvalidMedia) Over();
  });
  // After an error the player may stay in the playing state without a sound.
  QObject::connect(P, &QMediaPlayer::errorOccurred, R, [Over] { Over(); });
  QObject::connect(P, &QMediaPlayer::playbackStateChanged, R, [Over](QMediaPlayer::PlaybackState AState) {
    if (AState == QMediaPlayer::StoppedState) Over();
  });
}

TQtMediaSound::~TQtMediaSound() {
  // Whatever the player still reports while it goes reaches nobody.
  FReceiver.reset();
  FPlayer.reset();
  FOutput.reset();
}

void TQtMediaSound::SetSource(const QString& AFileName) {
  FPlayer->setSource(QUrl::fromLocalFile(AFileName));
}

void TQtMediaSound::Play() {
  FPlayer->play();
}

void TQtMediaSound::Stop() {
  if (FPlayer->playbackState() != QMediaPlayer::StoppedState) FPlayer->stop();
}

bool TQtMediaSound::IsPlaying() const {
  return FPlayer->playbackState() == QMediaPlayer::PlayingState;
}
