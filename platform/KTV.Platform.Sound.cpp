#include "platform/KTV.Platform.Sound.h"

#include "core/CodeSiteLogging.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>
#include <utility>

TMediaSoundPlayer::TMediaSoundPlayer(int AMaxPlayMS) : FMaxPlayMS(AMaxPlayMS) {
  // The FFmpeg backend of this Qt version has crashed on these machines.
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  FSlots.reserve(MaxPlayers);
}

TMediaSoundPlayer::~TMediaSoundPlayer() {
  // The players are children of this object; stopping them first keeps their
  // signals from reaching a half-destroyed pool.
  for (TSlot& Slot : FSlots) {
    QObject::disconnect(Slot.Limit, nullptr, this, nullptr);
    Slot.Limit->stop();
    if (!Slot.Player) continue;
    QObject::disconnect(Slot.Player, nullptr, this, nullptr);
    Slot.Player->stop();
  }
}

void TMediaSoundPlayer::Play(const QString& AFileName) {
  // Always queued, also from the players' own thread: setting up the media
  // back end the first time takes about a second, which no caller should wait for.
  QPointer<TMediaSoundPlayer> Self(this);
  QMetaObject::invokeMethod(
      this,
      [Self, AFileName] {
        if (Self) Self->PlayHere(AFileName);
      },
      Qt::QueuedConnection);
}

QStringList TMediaSoundPlayer::PlayingFiles() const {
  std::map<quint64, QString> Playing;
  for (const TSlot& Slot : FSlots)
    if (Slot.Player && Slot.Player->playbackState() == QMediaPlayer::PlayingState)
      Playing.emplace(Slot.Serial, Slot.File);
  QStringList Result;
  for (const auto& [Serial, File] : Playing) Result << File;
  return Result;
}

void TMediaSoundPlayer::PlayHere(const QString& AFileName) {
  const QFileInfo Info(AFileName);
  if (!Info.isFile() || !Info.isReadable()) return;
  try {
    const size_t Index = TakeSlot();
    TSlot& Slot = FSlots[Index];
    Slot.Busy = true;
    Slot.Serial = ++FSerial;
    Slot.File = AFileName;
    StartPlayer(Index);
    // A failure reported while starting frees the slot at once; the player
    // itself is only deleted later, so it stays valid in here.
    QMediaPlayer* Player = Slot.Player;
    Player->setSource(QUrl::fromLocalFile(Info.absoluteFilePath()));
    if (Slot.Busy) Player->play();
    if (Slot.Busy) Slot.Limit->start(FMaxPlayMS);
    ++FStarted;
  } catch (...) {
    // A sound is never worth an error for the caller; it leaves a trace.
    CodeSite.SendExceptionThrottled(QStringLiteral("Playing a sound"));
  }
}

// A free player (made when there are fewer than MaxPlayers), else the player of
// the oldest sound, which is stopped.
size_t TMediaSoundPlayer::TakeSlot() {
  for (size_t I = 0; I < FSlots.size(); ++I)
    if (!FSlots[I].Busy) return I;
  if (FSlots.size() < static_cast<size_t>(MaxPlayers)) return AddSlot();
  const auto Oldest = std::min_element(FSlots.begin(), FSlots.end(),
                                       [](const TSlot& A, const TSlot& B) { return A.Serial < B.Serial; });
  const size_t Index = static_cast<size_t>(Oldest - FSlots.begin());
  ++FCutOff;
  Finish(Index);
  return Index;
}

size_t TMediaSoundPlayer::AddSlot() {
  const size_t Index = FSlots.size();
  TSlot Slot;
  Slot.Limit = new QTimer(this);
  Slot.Limit->setSingleShot(true);
  // Slots are only ever appended (the vector's room is reserved up front), so
  // an index stays valid for the lifetime of this object.
  QObject::connect(Slot.Limit, &QTimer::timeout, this, [this, Index] { Finish(Index); });
  FSlots.push_back(Slot);
  return Index;
}

// A new media player for the sound the slot has just been given; its
// notifications reach the slot only until Finish lets the player go.
void TMediaSoundPlayer::StartPlayer(size_t AIndex) {
  TSlot& Slot = FSlots[AIndex];
  Slot.Player = new QMediaPlayer(this);
  Slot.Output = new QAudioOutput(this);
  Slot.Player->setAudioOutput(Slot.Output);
  QObject::connect(Slot.Player, &QMediaPlayer::mediaStatusChanged, this, [this, AIndex](QMediaPlayer::MediaStatus AStatus) {
    if (AStatus == QMediaPlayer::EndOfMedia || AStatus == QMediaPlayer::InvalidMedia) Finish(AIndex);
  });
  // After an error the player may stay in the playing state without a sound.
  QObject::connect(Slot.Player, &QMediaPlayer::errorOccurred, this, [this, AIndex] { Finish(AIndex); });
  QObject::connect(Slot.Player, &QMediaPlayer::playbackStateChanged, this, [this, AIndex](QMediaPlayer::PlaybackState AState) {
    if (AState == QMediaPlayer::StoppedState) Finish(AIndex);
  });
}

void TMediaSoundPlayer::Finish(size_t AIndex) {
  TSlot& Slot = FSlots[AIndex];
  if (!Slot.Busy) return;
  Slot.Busy = false;
  Slot.Limit->stop();
  // Called from the player's own signals as well: it goes once they return.
  QMediaPlayer* Player = std::exchange(Slot.Player, nullptr);
  QAudioOutput* Output = std::exchange(Slot.Output, nullptr);
  QObject::disconnect(Player, nullptr, this, nullptr);
  if (Player->playbackState() != QMediaPlayer::StoppedState) Player->stop();
  Player->deleteLater();
  Output->deleteLater();
}
