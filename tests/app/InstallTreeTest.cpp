#include "core/KTV.Version.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// cmake --install of the build tree into a temporary prefix (a folder name
// with a blank in it): install steps only, nothing is built. Then the
// installed program runs from there in a temporary home.
class InstallTree : public TTempHomeTest {
protected:
  static QString SourceDir() { return QStringLiteral(VARNOK_SOURCE_DIR); }

  static QByteArray Hash(const QString& AFile) {
    QFile File(AFile);
    if (!File.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    Hash.addData(&File);
    return Hash.result().toHex();
  }
  // Every file below ADir, relative to it.
  static QStringList FilesBelow(const QString& ADir) {
    QStringList Files;
    QDirIterator It(ADir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) Files << QDir(ADir).relativeFilePath(It.next());
    Files.sort();
    return Files;
  }
};

TEST_F(InstallTree, InstallPutsEveryFileInPlaceAndTheProgramFindsItsResources) {
  QTemporaryDir Base(HomePath(QStringLiteral("install XXXXXX")));
  ASSERT_TRUE(Base.isValid());
  const QString Prefix = Base.path() + QStringLiteral("/pre fix");

  QProcess Install;
  QProcessEnvironment InstallEnv = QProcessEnvironment::systemEnvironment();
  InstallEnv.remove(QStringLiteral("DESTDIR"));
  Install.setProcessEnvironment(InstallEnv);
  Install.setProcessChannelMode(QProcess::MergedChannels);
  Install.start(QStringLiteral(VARNOK_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(VARNOK_BUILD_DIR), QStringLiteral("--prefix"), Prefix});
  ASSERT_TRUE(Install.waitForFinished(120000)) << Install.errorString().toStdString();
  ASSERT_EQ(Install.exitCode(), 0) << Install.readAll().toStdString();

  const QString Program = Prefix + QStringLiteral("/bin/varnok");
  ASSERT_TRUE(QFileInfo(Program).isExecutable());
  EXPECT_EQ(Hash(Prefix + QStringLiteral("/share/applications/varnok-zuro.desktop")),
            Hash(SourceDir() + QStringLiteral("/resources/desktop/varnok-zuro.desktop")));
  EXPECT_EQ(Hash(Prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/varnok-zuro.svg")),
            Hash(SourceDir() + QStringLiteral("/resources/desktop/varnok-zuro.svg")));
  for (const int Size : {48, 256}) {
    const QString Rel = QStringLiteral("%1x%1/varnok-zuro.png").arg(Size);
    EXPECT_EQ(Hash(Prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/varnok-zuro.png").arg(Size)),
              Hash(QStringLiteral(VARNOK_ICON_BUILD_DIR "/") + Rel))
        << Rel.toStdString();
  }
  // Nothing else lands beside them.
  EXPECT_EQ(FilesBelow(Prefix + QStringLiteral("/share/icons")),
            (QStringList{QStringLiteral("hicolor/256x256/apps/varnok-zuro.png"),
                         QStringLiteral("hicolor/48x48/apps/varnok-zuro.png"),
                         QStringLiteral("hicolor/scalable/apps/varnok-zuro.svg")}));
  EXPECT_EQ(FilesBelow(Prefix + QStringLiteral("/share/applications")), QStringList{QStringLiteral("varnok-zuro.desktop")});
  EXPECT_EQ(FilesBelow(Prefix + QStringLiteral("/bin")), QStringList{QStringLiteral("varnok")});

  // The resources folder: every file of resources/ but the postal-code
  // lists, as it is, and the files built from data.
  const QString Shared = Prefix + QStringLiteral("/share/varnok-zuro/");
  const QString Resources = SourceDir() + QStringLiteral("/resources/");
  QStringList Expected;
  for (const QString& Rel : FilesBelow(Resources)) {
    if (Rel.startsWith(QLatin1String("geodata/")) || Rel.startsWith(QLatin1String("pictures/")) ||
        Rel == QLatin1String(".keep"))
      continue;
    Expected << Rel;
    EXPECT_EQ(Hash(Shared + Rel), Hash(Resources + Rel)) << Rel.toStdString();
  }
  Expected << QStringLiteral("geo.db") << QStringLiteral("ktvc.db") << QStringLiteral("ktvdata.db");
  // The interface pictures as rendered into the build's resources folder
  // (their SVG sources stay behind).
  const QString BuiltResources = qEnvironmentVariable("VARNOK_RESOURCES") + QLatin1Char('/');
  int Pictures = 0;
  for (const QString& Rel : FilesBelow(BuiltResources))
    if (Rel.endsWith(QLatin1String(".png")) && !Rel.contains(QLatin1Char('/'))) {
      Expected << Rel;
      EXPECT_EQ(Hash(Shared + Rel), Hash(BuiltResources + Rel)) << Rel.toStdString();
      ++Pictures;
    }
  EXPECT_GT(Pictures, 20);
  // The pages made at build time from their sources (tools/templates).
  for (const char* Name : {"0", "0_dark", "0p", "0p_dark", "1", "1_dark", "1p", "1p_dark", "news_unavailable",
                           "news_unavailable_dark"}) {
    const QString Rel = QStringLiteral("templates/%1.html").arg(QLatin1String(Name));
    Expected << Rel;
    EXPECT_EQ(Hash(Shared + Rel), Hash(BuiltResources + Rel)) << Rel.toStdString();
  }
  Expected.sort();
  EXPECT_EQ(FilesBelow(Shared), Expected);
  for (const char* Built : {"geo.db", "ktvc.db", "ktvdata.db"})
    EXPECT_GT(QFileInfo(Shared + QLatin1String(Built)).size(), 0) << Built;

  // The installed program in a temporary home of its own, without the
  // build tree's resources folder named in its environment.
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.remove(QStringLiteral("VARNOK_RESOURCES"));
  Env.remove(QStringLiteral("QT_LOGGING_RULES"));
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString Home = HomePath(QStringLiteral("program home"));
  ASSERT_TRUE(QDir().mkpath(Home + QStringLiteral("/runtime")));
  QFile::setPermissions(Home + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  Env.insert(QStringLiteral("HOME"), Home);
  Env.insert(QStringLiteral("XDG_DATA_HOME"), Home + QStringLiteral("/.local/share"));
  Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/.config"));
  Env.insert(QStringLiteral("XDG_CACHE_HOME"), Home + QStringLiteral("/.cache"));
  Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home + QStringLiteral("/runtime"));
  // A position in the settings: without one the start asks for the postal code first.
  WriteTestFile(Home + QStringLiteral("/.local/share/varnok-zuro/zozodadivi/config.ini"), "[location]\nuserzip=10115\n");
  QProcess Run;
  Run.setProcessEnvironment(Env);
  Run.setWorkingDirectory(Home);
  // The program now opens its window: the quit timer ends it as a halt would.
  Run.start(Program, {QStringLiteral("--quit-after"), QStringLiteral("500")});
  ASSERT_TRUE(Run.waitForFinished(120000)) << Run.errorString().toStdString();
  const QString Out = QString::fromUtf8(Run.readAllStandardOutput());
  const QString Err = QString::fromUtf8(Run.readAllStandardError());
  EXPECT_EQ(Run.exitCode(), 0) << Err.toStdString();
  EXPECT_EQ(Out.split(QLatin1Char('\n')),
            (QStringList{QStringLiteral(VARNOK_PRODUCT_NAME " " VARNOK_VERSION_STRING),
                         QStringLiteral("Program folder: ") + Home + QStringLiteral("/.local/share/varnok-zuro"),
                         QStringLiteral("Resources: ") + QDir::cleanPath(Shared) + QLatin1Char('/'), QString()}));
  // A resource it could not find (style, language file, geodata) is a warning line.
  EXPECT_FALSE(Err.contains(QLatin1String("varnok."))) << Err.toStdString();
}

}  // namespace
