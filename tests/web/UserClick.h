#pragma once

// Clicks in a web view as the user does: real mouse events on the widget that
// takes the view's input, at the middle of an element of the page. A click
// from a page's script (element.click()) is no user action for the web
// engine; these are.

#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// The middle of the first element of the main frame matching ASelector (no
// quotes in it), in the view's coordinates. Fails without such an element
// or without an answer within 20 s.
inline ::testing::AssertionResult ElementCentre(QWebEngineView& AView, const QString& ASelector, QPoint& APoint) {
  if (ASelector.contains(u'\'')) return ::testing::AssertionFailure() << "a selector without quotes, please";
  struct TAnswer {
    bool Given = false;
    QVariant Value;
  };
  auto Answer = std::make_shared<TAnswer>();  // outlives a late answer
  AView.page()->runJavaScript(
      QStringLiteral("(function () { var e = document.querySelector('%1'); if (!e) return null;"
                     " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                     " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
          .arg(ASelector),
      [Answer](const QVariant& AValue) {
        Answer->Value = AValue;
        Answer->Given = true;
      });
  if (!QTest::qWaitFor([&] { return Answer->Given; }, 20000))
    return ::testing::AssertionFailure() << "no answer for " << ASelector.toStdString();
  const QVariantList Xy = Answer->Value.toList();
  if (Xy.size() != 2) return ::testing::AssertionFailure() << "no element " << ASelector.toStdString();
  APoint = QPoint(int(Xy[0].toDouble()), int(Xy[1].toDouble()));
  return ::testing::AssertionSuccess();
}

// A left click at APoint of the view (the view's coordinates).
inline ::testing::AssertionResult ClickAt(QWebEngineView& AView, const QPoint& APoint) {
  QWidget* Input = AView.focusProxy();
  if (!Input) return ::testing::AssertionFailure() << "the view has no input widget yet";
  const QPoint At = Input->mapFrom(&AView, APoint);
  QTest::mouseMove(Input, At);
  QTest::mouseClick(Input, Qt::LeftButton, Qt::NoModifier, At);
  return ::testing::AssertionSuccess();
}

// A left click at the middle of the element ASelector of the main frame.
inline ::testing::AssertionResult ClickElement(QWebEngineView& AView, const QString& ASelector) {
  QPoint At;
  if (::testing::AssertionResult Found = ElementCentre(AView, ASelector, At); !Found) return Found;
  return ClickAt(AView, At);
}
