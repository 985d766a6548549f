#include "KTV.Platform.Sound.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

TMediaSoundPlayer::TMediaSoundPlayer() {
  // The FFmpeg backend of this Qt version has crashed on these machines.
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

TMediaSoundPlayer::~TMediaSoundPlayer() = default;

void TMediaSoundPlayer::Play(const QString& AFileName) {
  // Always queued, also from the player's own thread: setting up the media
  // back end the first time takes about a second, which no caller should wait for.
  QPointer<TMediaSoundPlayer> Self(this);
  QMetaObject::invokeMethod(
      this,
      [Self, AFileName] {
        if (Self) Self->PlayHere(AFileName);
      },
      Qt::QueuedConnection);
}

void TMediaSoundPlayer::PlayHere(const QString& AFileName) {
  const QFileInfo Info(AFileName);
  if (!Info.isFile() || !Info.isReadable()) return;
  try {
    if (!FPlayer) {
      FPlayer = new QMediaPlayer(this);
      FOutput = new QAudioOutput(this);
      FPlayer->setAudioOutput(FOutput);
      FLimit = new QTimer(this);
      FLimit->setSingleShot(true);
      QObject::connect(FLimit, &QTimer::timeout, FPlayer, &QMediaPlayer::stop);
    }
    FPlayer->stop();
    FPlayer->setSource(QUrl::fromLocalFile(Info.absoluteFilePath()));
    FPlayer->play();
    FLimit->start(MaxPlayMS);
    ++FStarted;
  } catch (...) {
    // A sound is never worth an error.
  }
}
