// The question before a page's telephone link leaves the program, in the
// window as the program builds it with the web engine's browser: light, the
// program's dark appearance, and the dark appearance on a desktop's Breeze
// Dark palette. The dealer's click on the link goes through the X server and
// brings the question up over the window, with the link's address; its text
// reads 4.5 : 1 against the box and each button's text 4.5 : 1 against the
// button, and Escape answers "Abbrechen": nothing is handed on.
//
// The pictures are left in <screenshots>/LinkQuestionOnScreen.*.png.

#include "../gui/ControlPixels.h"
#include "../gui/MaskWindowTestSupport.h"
#include "../web/LinkQuestion.h"
#include "../web/UserClick.h"

#include "DesktopPalettes.h"
#include "FakeCredentialStore.h"
#include "LoopbackServer.h"
#include "Screenshot.h"
#include "XTestInput.h"
#include "app/KTV.App.Startup.h"
#include "core/KTV.PlatformServices.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace ControlPixels;

namespace {

constexpr int SettleMs = 15000;

class LinkQuestionOnScreen : public TMaskWindowTest {
protected:
  void SetUp() override {
    TMaskWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    ASSERT_TRUE(XTestInput::Available());
    Credentials = std::make_unique<TFakeCredentialStoreScope>();
    FOriginal = QApplication::palette();
    Site.Server().Get("/links", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'><title>ready</title></head>"
                      "<body style='margin:0'><a id='tel' href='tel:+49 30 666'"
                      " style='display:block;width:300px;height:60px;margin:40px'>Händler anrufen</a></body></html>",
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Site.Start());
  }
  void TearDown() override {
    CloseOpenDialogs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TMaskWindowTest::TearDown();
    QApplication::setPalette(FOriginal);
    Credentials.reset();
  }

  void Check(const char* AName, bool ADark, bool ABreeze) {
    SCOPED_TRACE(AName);
    QApplication::setPalette(ABreeze ? BreezeDarkPalette() : FOriginal);
    TMainDeps Deps;
    auto* Web = new TWebBrowser;
    Deps.BrowserWidget = Web;
    Deps.Browser = Web;
    // Signed in as the program signs in: the start-up ends on the overview,
    // whose pane holds the browser.
    Make(ADark, Deps);
    W().move(0, 0);
    W().resize(1000, 650);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    W().DoInitCreate(u"dealer"_s, u"pw"_s);
    ASSERT_TRUE(ServeEventsUntil([&] { return W().Startup().Finished(); }, 60000)) << "the start-up never ended";
    ASSERT_TRUE(ServeEventsUntil([&] { return !W().RelayoutPending() && Web->isVisible(); }, SettleMs))
        << "the overview does not show the browser";
    auto Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);

    Web->Navigate(Site.URL(u"/links"_s));
    ASSERT_TRUE(ServeEventsUntil([&] { return Web->title() == u"ready" && !Web->page()->isLoading(); }, SettleMs))
        << "the page did not load";
    QPoint At;
    ASSERT_TRUE(ElementCentre(*Web, u"#tel"_s, At));
    ASSERT_TRUE(XTestInput::Click(Web, Qt::LeftButton, At));

    QMessageBox* Box = nullptr;
    ASSERT_TRUE(LinkQuestionShows(u"+49 30 666 anrufen?"_s, Box, SettleMs));
    EXPECT_EQ(Box->parentWidget() ? Box->parentWidget()->window() : nullptr, static_cast<QWidget*>(&W()))
        << "the question belongs to the main window";
    QAbstractButton* Go = nullptr;
    ASSERT_TRUE(LinkQuestionButton(*Box, u"Anrufen"_s, Go));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Box, SettleMs));
    // A window manager gives the new dialog the keyboard.
    Box->activateWindow();
    ASSERT_TRUE(ServeEventsUntil([&] { return Box->isActiveWindow(); }, SettleMs)) << "the question never became active";
    ASSERT_TRUE(ServePostedSoFar(SettleMs));
    TScreenshot::Save(*Box, QString::fromLatin1(AName).replace(u' ', u'-').remove(u'\''));

    const QImage Shot = Box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto RectOf = [&](const QWidget* AChild) { return QRect(AChild->mapTo(Box, QPoint(0, 0)), AChild->size()); };
    const auto* Label = Box->findChild<QLabel*>(u"qt_msgbox_label"_s);
    ASSERT_NE(Label, nullptr);
    const QRect Text = RectOf(Label);
    const QRgb Back = Dominant(Shot, Text);
    EXPECT_GE(CountStanding(Shot, Text, Back, 4.5), 40)
        << "the question's text does not read against " << Name(Back).toStdString() << " (text "
        << Label->palette().color(QPalette::WindowText).name().toStdString() << ")";
    for (QAbstractButton* B : Box->buttons()) {
      const QRect Inner = RectOf(B).adjusted(4, 4, -4, -4);
      const QRgb Face = Dominant(Shot, Inner);
      EXPECT_GE(CountStanding(Shot, Inner, Face, 4.5), 20)
          << B->text().toStdString() << ": its text does not read against " << Name(Face).toStdString();
    }

    ASSERT_TRUE(KeyToLinkQuestion(*Box, XTestInput::Keys::Escape));
    QTest::qWait(300);
    EXPECT_TRUE(Launcher->URLs().isEmpty());
    FWindow.reset();
    Destroy();
  }

  std::unique_ptr<TFakeCredentialStoreScope> Credentials;
  QPalette FOriginal;
  TLoopbackServer Site;
};

TEST_F(LinkQuestionOnScreen, TheQuestionReadsInEveryAppearance) {
  Check("light", false, false);
  Check("program's dark", true, false);
  Check("Breeze Dark", true, true);
}

}  // namespace
