#include "DesktopEntryReader.h"
#include "core/KTV.Utils.Misc.Autostart.h"
#include "core/KTV.Version.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>

namespace {

// The menu entry shipped in resources/desktop, the autostart entries the
// program writes and the rendered icons, checked with the desktop's own
// validator (desktop-file-validate) where one exists.
class DesktopEntry : public TTempHomeTest {
protected:
  static QString MenuEntry() {
    return QStringLiteral(VARNOK_SOURCE_DIR "/resources/desktop/varnok-zuro.desktop");
  }

  struct TValidation {
    int ExitCode = -1;
    QStringList Lines;  // what it found, one finding per line
  };
  static TValidation Validate(const QString& AFile) {
    QProcess Process;
    Process.start(QStringLiteral("desktop-file-validate"), {AFile});
    TValidation Result;
    if (!Process.waitForFinished(30000)) {
      ADD_FAILURE() << "desktop-file-validate did not run: " << Process.errorString().toStdString();
      return Result;
    }
    Result.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    const QString Output =
        QString::fromUtf8(Process.readAllStandardOutput() + Process.readAllStandardError()).trimmed();
    if (!Output.isEmpty()) Result.Lines = Output.split(QLatin1Char('\n'));
    return Result;
  }
  // Findings other than hints (a hint is advice, not a fault).
  static QStringList Faults(const TValidation& AValidation) {
    QStringList Faults;
    for (const QString& Line : AValidation.Lines)
      if (!Line.contains(QLatin1String(": hint: "))) Faults << Line;
    return Faults;
  }
};

TEST_F(DesktopEntry, TheValidatorCatchesABrokenEntry) {
  // Without this the checks below could pass with a validator that accepts anything.
  const QString Broken = HomePath(QStringLiteral("broken.desktop"));
  WriteTestFile(Broken, "[Desktop Entry]\nName=Varnok Zuro\nExec=varnok\nIcon=varnok-zuro\n");  // no Type
  const TValidation Result = Validate(Broken);
  EXPECT_NE(Result.ExitCode, 0);
  EXPECT_FALSE(Faults(Result).isEmpty());
}

TEST_F(DesktopEntry, MenuEntryNamesTheProgramAndPassesTheValidator) {
  const TDesktopEntry Entry = ReadDesktopEntry(QString::fromUtf8(ReadTestFile(MenuEntry())));
  ASSERT_EQ(Entry.Error, QString());
  const QList<QPair<QString, QString>> Expected = {
      {QStringLiteral("Type"), QStringLiteral("Application")},
      {QStringLiteral("Name"), QStringLiteral("Varnok Zuro")},
      {QStringLiteral("GenericName"), QStringLiteral("Fahrzeug-Suchagent")},
      {QStringLiteral("Exec"), QStringLiteral("varnok")},
      {QStringLiteral("Icon"), QStringLiteral("varnok-zuro")},
      {QStringLiteral("Terminal"), QStringLiteral("false")},
      {QStringLiteral("Categories"), QStringLiteral("Office;Network;")},
      // The X11 window class is the application name the program sets.
      {QStringLiteral("StartupWMClass"), QStringLiteral(VARNOK_PRODUCT_NAME)},
      {QStringLiteral("SingleMainWindow"), QStringLiteral("true")},
  };
  for (const auto& [Key, Value] : Expected) EXPECT_EQ(Entry.Keys.value(Key, QStringLiteral("<none>")), Value) << Key.toStdString();
  EXPECT_FALSE(Entry.Keys.value(QStringLiteral("Comment")).isEmpty());

  // Debian 12's validator (desktop-file-utils 0.26) predates the
  // SingleMainWindow key of the format's version 1.5 and calls it an error:
  // that one finding is allowed, nothing else.
  const TValidation Result = Validate(MenuEntry());
  QStringList Faults = DesktopEntry::Faults(Result);
  Faults.removeIf([](const QString& Line) {
    return Line.contains(QLatin1String("error: file contains key \"SingleMainWindow\""));
  });
  EXPECT_EQ(Faults, QStringList());
  // Without that key the validator accepts the entry outright.
  QString Text = QString::fromUtf8(ReadTestFile(MenuEntry()));
  ASSERT_TRUE(Text.contains(QLatin1String("SingleMainWindow=true\n")));
  Text.remove(QLatin1String("SingleMainWindow=true\n"));
  const QString Copy = HomePath(QStringLiteral("menu-copy.desktop"));
  WriteTestFile(Copy, Text.toUtf8());
  const TValidation CopyResult = Validate(Copy);
  EXPECT_EQ(CopyResult.ExitCode, 0) << CopyResult.Lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(DesktopEntry::Faults(CopyResult), QStringList());
}

TEST_F(DesktopEntry, WrittenAutostartEntriesPassTheValidator) {
  const QString Paths[] = {
      QStringLiteral("/usr/bin/varnok"),
      QStringLiteral("/home/dealer/Varnok 100% Zuro/bin/varnok"),
      QStringLiteral("/tmp/say \"hi\" \\ $HOME `id`/it's;a|b&c(d)*?#~<>/varnok"),
      QStringLiteral("/tmp/Gebrauchtwagen Müller/varnok"),
  };
  for (const QString& Path : Paths) {
    SCOPED_TRACE(Path.toStdString());
    ASSERT_TRUE(KTV::Autostart::SetAutorun(Path));
    const TValidation Result = Validate(KTV::Autostart::AutorunFileName());
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Lines, QStringList());
  }
}

TEST_F(DesktopEntry, IconsAreRenderedInBothSizesAndAreNotBlank) {
  for (const int Size : {48, 256}) {
    SCOPED_TRACE(Size);
    const QString File = QStringLiteral(VARNOK_ICON_BUILD_DIR "/%1x%1/varnok-zuro.png").arg(Size);
    QImage Image;
    ASSERT_TRUE(Image.load(File, "PNG")) << File.toStdString();
    EXPECT_EQ(Image.size(), QSize(Size, Size));
    ASSERT_TRUE(Image.hasAlphaChannel());
    Image = Image.convertToFormat(QImage::Format_ARGB32);
    // Rounded corners stay transparent; the tile covers most of the square;
    // the mark inside it shows in several colours.
    qsizetype Opaque = 0;
    QSet<QRgb> Colours;
    for (int Y = 0; Y < Size; ++Y)
      for (int X = 0; X < Size; ++X) {
        const QRgb Pixel = Image.pixel(X, Y);
        if (qAlpha(Pixel) == 255) {
          ++Opaque;
          Colours.insert(Pixel);
        }
      }
    EXPECT_EQ(qAlpha(Image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(Image.pixel(Size - 1, Size - 1)), 0);
    EXPECT_GT(Opaque, qsizetype(Size) * Size * 7 / 10);
    EXPECT_LT(Opaque, qsizetype(Size) * Size);
    EXPECT_GE(Colours.size(), 8);
    // The car (white) and the glass (orange) are there, not only the tile.
    const auto Has = [&](auto APredicate) {
      for (const QRgb Pixel : Colours)
        if (APredicate(Pixel)) return true;
      return false;
    };
    EXPECT_TRUE(Has([](QRgb P) { return qRed(P) > 240 && qGreen(P) > 240 && qBlue(P) > 240; }));
    EXPECT_TRUE(Has([](QRgb P) { return qRed(P) > 220 && qGreen(P) > 130 && qGreen(P) < 180 && qBlue(P) < 60; }));
  }
}

}  // namespace
