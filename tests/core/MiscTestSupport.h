#pragma once

// Fakes for the desktop services the toolbox hands its work to (starting
// programs, playing sounds), and a fixture that registers them with its own
// HOME and resources folder (HomePath("res")).

#include "core/KTV.PlatformServices.h"
#include "TestSupport.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class TRecordingLauncher : public IProcessLauncher {
public:
  bool OpenURL(const QString& AURL) override {
    URLs << AURL;
    return true;
  }
  bool StartDetached(const QString& AProgram, const QStringList& AArguments, const QMap<QString, QString>&) override {
    Programs << AProgram;
    Arguments << AArguments;
    return true;
  }
  QStringList URLs, Programs;
  QList<QStringList> Arguments;
};

class TRecordingPlayer : public ISoundPlayer {
public:
  void Play(const QString& AFileName) override { Played << AFileName; }
  QStringList Played;
};

class MiscSystemServices : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    Launcher = std::make_shared<TRecordingLauncher>();
    Player = std::make_shared<TRecordingPlayer>();
    TPlatformServices::SetProcessLauncher(Launcher);
    TPlatformServices::SetSoundPlayer(Player);
    FSaved = qgetenv("VARNOK_RESOURCES");
    qputenv("VARNOK_RESOURCES", HomePath(QStringLiteral("res")).toUtf8());
  }
  void TearDown() override {
    qputenv("VARNOK_RESOURCES", FSaved);
    TPlatformServices::Reset();
    TTempHomeTest::TearDown();
  }
  std::shared_ptr<TRecordingLauncher> Launcher;
  std::shared_ptr<TRecordingPlayer> Player;
  QByteArray FSaved;
};
