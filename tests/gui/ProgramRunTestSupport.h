#pragma once

// Main-window tests that also start the `varnok` program itself, on a
// fresh home of the test's own, or run its main routine in process: the
// build tree's resources (read before the fixture points elsewhere), the
// position question without its slide, and a program still running when
// the test ends is killed.

#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "MainWindowTestSupport.h"
#include "ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

class TProgramRunTest : public TMainWindowTest {
protected:
  void SetUp() override {
    BuiltResources = qEnvironmentVariable("VARNOK_RESOURCES");
    TMainWindowTest::SetUp();
    TSelectPLZ::SetAnimationLength(0);
  }
  void TearDown() override {
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished(30000);
    }
    TMainWindowTest::TearDown();
    TSelectPLZ::SetAnimationLength(200);
  }

  // The program's environment: offscreen, without the web engine, on the
  // build tree's resources, and without the desktop's buses.
  QProcessEnvironment ProgramEnvironment() const {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("VARNOK_NO_WEBENGINE"), QStringLiteral("1"));
    Env.insert(QStringLiteral("VARNOK_RESOURCES"), BuiltResources);
    Env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    Env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/varnok-bus"));
    return Env;
  }

  // The program's environment on a home of its own below the test's
  // (AHome: HOME and the XDG folders inside it, made, 0700), with the test
  // markers on.
  QProcessEnvironment FreshHomeEnvironment(const QString& AHome) const {
    QProcessEnvironment Env = ProgramEnvironment();
    Env.insert(QStringLiteral("VARNOK_TEST_MARKERS"), QStringLiteral("1"));
    EXPECT_TRUE(PutProgramHome(Env, AHome));
    return Env;
  }

  QString BuiltResources;
  QProcess Program;
};
