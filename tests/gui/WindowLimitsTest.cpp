// The main window's size limits and its frame memory (formstates.ini in the
// settings folder, apart from config.ini).

#include "gui/KTV.GUI.FormStates.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

namespace {

// Resizes, closes and remakes the fixture's main window to check that its size stays within limits
// and that its frame outlives it. Closing the window stores the frame in an ini file, and the next
// window made reads it back, so the order of close and Remake, or of writing the file and Make,
// matters.
class WindowLimits : public TMainWindowTest {};

TEST_F(WindowLimits, TheWindowRefusesToShrinkBelow850x600) {
  Make();
  ShowSignedIn();
  for (const QSize Asked : {QSize(800, 500), QSize(849, 700), QSize(900, 599)}) {
    W().resize(Asked);
    QCoreApplication::processEvents();
    // The larger of each side counts on its own: 849x700 becomes 850x700, and 900x599 becomes
    // 900x600.
    EXPECT_EQ(W().size(), Asked.expandedTo(QSize(850, 600))) << Asked.width() << "x" << Asked.height();
  }
  // Other forms get their limits the same way.
  QWidget Form;
  TFormStates::SetMinSize(Form, 300, 200);
  TFormStates::SetMaxSize(Form, 640, 480);
  Form.resize(100, 900);
  // Width 100 is raised to the minimum 300 while height 900 is cut to the maximum 480.
  EXPECT_EQ(Form.size(), QSize(300, 480));
  Form.resize(700, 100);
  EXPECT_EQ(Form.size(), QSize(640, 200));
}

TEST_F(WindowLimits, TheWindowComesBackAtItsLastFrame) {
  Make();
  ShowSignedIn();
  W().resize(1200, 800);
  QCoreApplication::processEvents();
  // Taken before the close, which stores the frame; without a config file it stays empty and the
  // comparison below is skipped.
  const QByteArray ConfigBefore = QFile::exists(ConfigFile()) ? [this] {
    QFile F(ConfigFile());
    F.open(QIODevice::ReadOnly);
    return F.readAll();
  }() : QByteArray();
  W().close();
  ASSERT_TRUE(QFile::exists(KTV::Files::GetKTVDir() + QStringLiteral("formstates.ini")));
  EXPECT_FALSE(TKTVIniFile(TFormStates::FileName()).ReadString(QStringLiteral("TMain"), QStringLiteral("geometry"), {}).isEmpty());
  if (!ConfigBefore.isEmpty()) {
    QFile F(ConfigFile());
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), ConfigBefore) << "the frame stays out of config.ini";
  }

  Remake();
  // The size must already be restored by the making of the window, not by show.
  EXPECT_EQ(W().size(), QSize(1200, 800)) << "before it is shown";
  W().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
  EXPECT_EQ(W().size(), QSize(1200, 800));

  // Another size the next time.
  W().resize(900, 640);
  QCoreApplication::processEvents();
  W().close();
  Remake();
  EXPECT_EQ(W().size(), QSize(900, 640));
}

TEST_F(WindowLimits, AnUnreadableFrameLeavesTheDesignSize) {
  TKTVIniFile Ini(TFormStates::FileName());
  QDir().mkpath(KTV::Files::GetKTVDir());
  // The asterisk is outside the base64 alphabet, so the value is present but holds no usable
  // frame.
  Ini.WriteString(QStringLiteral("TMain"), QStringLiteral("geometry"), QStringLiteral("not*base64"));
  ASSERT_TRUE(Ini.UpdateFile());
  Make();
  EXPECT_EQ(W().size(), QSize(1000, 650));
}

}  // namespace
