// The popups and dialogs that the settings dialog opens show on the screen
// as they render themselves: the "Standardansicht Fahrzeuge" drop-down, the
// "Vnk Dial Einstellungen" dialog and its question. The main window holds the
// web engine's browser as in the program, the dialogs are the program's own
// message boxes, and every click and key goes through the X server (XTest)
// at the control's centre after checking that the control is what lies
// there. The screen is read back from the X server's root window and
// compared with each popup's own rendering: a popup that the screen shows
// as a black rectangle (while its own window holds the right picture) fails
// here.
//
// The screen grabs are left in <screenshots>/display/settings-popups-*.png.

#include "../gui/MaskWindowTestSupport.h"

#include "FakeCredentialStore.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "gui/KTV.OSX.GUI.Forms.KTVRemoteDial.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int SettleMs = 15000;
// Anti-aliasing and a text cursor's blink differ between two renderings of
// the same state; a black rectangle differs everywhere.
constexpr int ChannelTolerance = 24;
constexpr double AgreeingShare = 0.99;

// Clicks and keys through the X server, as xdotool sends them (the XTest
// extension, reached through the system's X libraries at run time).
class TXInput {
public:
  TXInput() {
    FX11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    FXtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!FX11 || !FXtst) return;
    OpenDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(FX11, "XOpenDisplay"));
    CloseDisplay = reinterpret_cast<int (*)(void*)>(dlsym(FX11, "XCloseDisplay"));
    Flush = reinterpret_cast<int (*)(void*, int)>(dlsym(FX11, "XSync"));
    KeysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(FX11, "XKeysymToKeycode"));
    FakeMotion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(FXtst, "XTestFakeMotionEvent"));
    FakeButton = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(FXtst, "XTestFakeButtonEvent"));
    FakeKey = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(FXtst, "XTestFakeKeyEvent"));
    if (OpenDisplay && CloseDisplay && Flush && KeysymToKeycode && FakeMotion && FakeButton && FakeKey)
      FDisplay = OpenDisplay(nullptr);
  }
  ~TXInput() {
    if (FDisplay) CloseDisplay(FDisplay);
  }
  bool Ready() const { return FDisplay != nullptr; }

  void Click(const QPoint& AGlobal) {
    FakeMotion(FDisplay, -1, AGlobal.x(), AGlobal.y(), 0);
    Flush(FDisplay, 0);
    FakeButton(FDisplay, 1, 1, 0);
    FakeButton(FDisplay, 1, 0, 0);
    Flush(FDisplay, 0);
  }
  // AKeysym: an X keysym (0xff1b Escape).
  void Key(unsigned long AKeysym) {
    const unsigned Code = KeysymToKeycode(FDisplay, AKeysym);
    FakeKey(FDisplay, Code, 1, 0);
    FakeKey(FDisplay, Code, 0, 0);
    Flush(FDisplay, 0);
  }

private:
  void* FX11 = nullptr;
  void* FXtst = nullptr;
  void* FDisplay = nullptr;
  void* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(void*) = nullptr;
  int (*Flush)(void*, int) = nullptr;
  unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
  int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
  int (*FakeButton)(void*, unsigned, int, unsigned long) = nullptr;
  int (*FakeKey)(void*, unsigned, int, unsigned long) = nullptr;
};

constexpr unsigned long XK_Escape = 0xff1b;

QRect ScreenRect(const QWidget& AWidget) { return QRect(AWidget.mapToGlobal(QPoint(0, 0)), AWidget.size()); }

QImage GrabScreen(const QRect& AGlobal) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, AGlobal.x(), AGlobal.y(), AGlobal.width(), AGlobal.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The share of pixels within the tolerance.
double Agreement(const QImage& AShown, const QImage& AOwn) {
  const QImage A = AShown.convertToFormat(QImage::Format_RGB32);
  const QImage B = AOwn.convertToFormat(QImage::Format_RGB32);
  if (A.size() != B.size() || A.isNull()) return 0;
  qint64 Good = 0;
  for (int Y = 0; Y < A.height(); ++Y)
    for (int X = 0; X < A.width(); ++X) {
      const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
      if (std::abs(qRed(P) - qRed(Q)) <= ChannelTolerance && std::abs(qGreen(P) - qGreen(Q)) <= ChannelTolerance &&
          std::abs(qBlue(P) - qBlue(Q)) <= ChannelTolerance)
        ++Good;
    }
  return double(Good) / double(qint64(A.width()) * A.height());
}

// The share of (nearly) black pixels.
double BlackShare(const QImage& AImage) {
  qint64 Black = 0;
  for (int Y = 0; Y < AImage.height(); ++Y)
    for (int X = 0; X < AImage.width(); ++X)
      if (qGray(AImage.pixel(X, Y)) < 8) ++Black;
  return AImage.isNull() ? 0 : double(Black) / double(qint64(AImage.width()) * AImage.height());
}

QString ScreenshotFolder() {
  QString Base = qEnvironmentVariable("VARNOK_SCREENSHOT_DIR");
  if (Base.isEmpty()) Base = QDir::tempPath() + u"/varnok-screenshots"_s;
  const QString Dir = Base + u"/display"_s;
  QDir().mkpath(Dir);
  return Dir;
}

}  // namespace

class SettingsPopupsOnScreen : public TMaskWindowTest {
protected:
  void SetUp() override {
    TMaskWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    TfrProperties::SetAnimationLength(0);
    // No phone is looked for: the dial dialog's list stays as stored.
    TKTVRemoteDial::SetDiscoveryTargets({});
    // The program's message boxes, modal to the window.
    DialogsOverride = &QtDialogs;
    ASSERT_TRUE(Input.Ready()) << "no X server or no XTest";
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    CloseOpenDialogs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TfrProperties::SetAnimationLength(300);
    TMaskWindowTest::TearDown();
    DialogsOverride = nullptr;
    Credentials.reset();
  }

  // The window with the web engine's browser, signed in, in the screen's
  // top-left corner; one stored dial profile.
  void Open(bool ADark) {
    TKTVRemoteDialProfiles Profiles;
    auto* Profile = new TKTVRemoteDialProfile;
    Profile->PhoneName = u"Werkstatt"_s;
    Profile->Host = u"127.0.0.1"_s;
    Profile->Port = u"40500"_s;
    Profile->IsDefault = true;
    Profiles.Add(Profile);
    TKTVRemoteDialProfilesHelper::SaveToFile(Profiles, TPropertiesHandling().KTVRemoteDialProfilesConfigFile());
    TMainDeps Deps;
    auto* Web = new TWebBrowser;
    Deps.BrowserWidget = Web;
    Deps.Browser = Web;
    Make(ADark, Deps);
    QtDialogs.SetParentWindow(&W());
    ShowSignedIn();
    W().move(0, 0);
    W().resize(1400, 900);
    ASSERT_TRUE(ServeEventsUntil([&] { return W().size() == QSize(1400, 900) && !W().RelayoutPending(); }, SettleMs));
    Prefix = ADark ? u"dark"_s : u"light"_s;
  }

  // A click through the X server at the centre of AControl, which must be
  // what lies there.
  void Click(QWidget* AControl) {
    ASSERT_NE(AControl, nullptr);
    ASSERT_TRUE(ServeEventsUntil([&] { return AControl->isVisible() && !AControl->visibleRegion().isEmpty(); }, SettleMs));
    const QPoint Centre = AControl->mapToGlobal(AControl->rect().center());
    QWidget* There = nullptr;
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          There = QApplication::widgetAt(Centre);
          return There && (There == AControl || AControl->isAncestorOf(There));
        },
        SettleMs))
        << AControl->objectName().toStdString() << " is not what lies at " << Centre.x() << "," << Centre.y() << ": "
        << (There ? There->metaObject()->className() : "nothing");
    Input.Click(Centre);
  }

  // What the screen shows over ASubject agrees with ASubject's own
  // rendering (and is not black), once the screen has settled.
  void ExpectOnScreen(const QString& AStep, QWidget& ASubject) {
    SCOPED_TRACE(AStep.toStdString());
    QImage Shown, Own;
    double Share = 0;
    ServeEventsUntil(
        [&] {
          QApplication::sync();
          Shown = GrabScreen(ScreenRect(ASubject));
          Own = ASubject.grab().toImage();
          Share = Agreement(Shown, Own);
          return Share >= AgreeingShare;
        },
        SettleMs);
    const QString Base = ScreenshotFolder() + u"/settings-popups-"_s + Prefix + u'-' + AStep;
    Shown.save(Base + u".png"_s);
    if (Share < AgreeingShare) Own.save(Base + u"-own.png"_s);
    EXPECT_GE(Share, AgreeingShare) << ASubject.metaObject()->className() << " " << ASubject.objectName().toStdString()
                                    << ": only " << Share * 100 << " % of the screen's pixels agree with its rendering; "
                                    << BlackShare(Shown) * 100 << " % of them are black (own: "
                                    << BlackShare(Own) * 100 << " %)";
    ++Checks;
  }

  // Waits until ASettings shows APage at rest: the page switch's slide and
  // the dialog's height animation (its own direct children) have ended.
  bool PageShown(TfrProperties& ASettings, int APage) {
    return ServeEventsUntil(
        [&] {
          return ASettings.CurrentPage() == APage &&
                 ASettings.findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
        },
        SettleMs);
  }

  // The settings dialog as the toolbar opens it, on page APage.
  TfrProperties* OpenSettings(int APage) {
    W().acShowPropertiesExecute();
    TfrProperties* Settings = nullptr;
    EXPECT_TRUE(ServeEventsUntil([&] { return (Settings = TfrProperties::Current()) && Settings->isVisible(); }, SettleMs));
    if (!Settings) return nullptr;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Settings, SettleMs));
    Settings->SelectPage(APage);
    EXPECT_TRUE(PageShown(*Settings, APage)) << "the page did not finish sliding in";
    return Settings;
  }

  void Tour(bool ADark) {
    Open(ADark);
    TfrProperties* Settings = OpenSettings(TfrProperties::tiViewSettings);
    ASSERT_NE(Settings, nullptr);
    ExpectOnScreen(u"dialog"_s, *Settings);

    // The drop-down of "Standardansicht Fahrzeuge".
    auto* View = Settings->Ctl<QComboBox>("pcboCarsDefaultView");
    ASSERT_NE(View, nullptr);
    Click(View);
    QWidget* Popup = nullptr;
    ASSERT_TRUE(ServeEventsUntil([&] { return (Popup = QApplication::activePopupWidget()) && Popup->isVisible(); }, SettleMs))
        << "the drop-down did not open";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup, SettleMs));
    ExpectOnScreen(u"drop-down"_s, *Popup);
    Input.Key(XK_Escape);
    ASSERT_TRUE(ServeEventsUntil([&] { return !QApplication::activePopupWidget(); }, SettleMs));

    // "Vnk Dial Einstellungen" and, from it, the question before all
    // profiles are deleted.
    Settings->SelectPage(TfrProperties::tiTelecommunication);
    ASSERT_TRUE(PageShown(*Settings, TfrProperties::tiTelecommunication)) << "the page did not finish sliding in";
    Click(Settings->Ctl<QWidget>("cmdKTVDialSettings"));
    TKTVRemoteDial* Dial = nullptr;
    ASSERT_TRUE(ServeEventsUntil([&] { return (Dial = TKTVRemoteDial::Current()) && Dial->isVisible(); }, SettleMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dial, SettleMs));
    ExpectOnScreen(u"dial"_s, *Dial);
    Click(Dial->findChild<QWidget*>(u"sbProfilesDeleteAll"_s));
    // The program's question goes (deleteLater) once it is answered: it is
    // held by a guarded pointer, which the wait below reads after the answer.
    QPointer<QMessageBox> Question;
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          for (QWidget* Top : QApplication::topLevelWidgets())
            if (auto* Box = qobject_cast<QMessageBox*>(Top); Box && Box->isVisible()) Question = Box;
          return !Question.isNull();
        },
        SettleMs))
        << "no question";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Question, SettleMs));
    ExpectOnScreen(u"question"_s, *Question);
    // "Nein": the profiles stay.
    QAbstractButton* No = nullptr;
    for (QAbstractButton* B : Question->buttons())
      if (Question->buttonRole(B) == QMessageBox::NoRole) No = B;
    Click(No);
    ASSERT_TRUE(ServeEventsUntil([&] { return !Question || !Question->isVisible(); }, SettleMs));
    EXPECT_EQ(Checks, 4);
  }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  TQtDialogs QtDialogs;
  TXInput Input;
  QString Prefix;
  int Checks = 0;
};

TEST_F(SettingsPopupsOnScreen, TheDropDownTheDialDialogAndItsQuestionShowAsTheyRender) { Tour(false); }

TEST_F(SettingsPopupsOnScreen, DarkTheDropDownTheDialDialogAndItsQuestionShowAsTheyRender) { Tour(true); }
