// The browser's tests run the web engine inside their own X server (xvfb),
// without its sandbox and GPU: a page loads and answers JavaScript.

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

TEST(WebWiring, APageLoadsAndAnswersJavaScript) {
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

  QWebEngineView View;
  View.resize(400, 200);
  QSignalSpy Loaded(&View, &QWebEngineView::loadFinished);
  View.show();
  View.setHtml(QStringLiteral("<p id='x'>ok</p>"));
  // The bound is what is tested: the engine starts and loads within 20 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Loaded.count() > 0; }, 20000)) << "no loadFinished within 20 s";
  EXPECT_TRUE(Loaded.first().first().toBool()) << "the page did not load";

  bool Answered = false;
  QString Text;
  View.page()->runJavaScript(QStringLiteral("document.getElementById('x').textContent"), [&](const QVariant& AResult) {
    Text = AResult.toString();
    Answered = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return Answered; }, 20000)) << "no JavaScript answer within 20 s";
  EXPECT_EQ(Text, QStringLiteral("ok"));
  TScreenshot::Save(View);
}

}  // namespace
