// The question before a page's telephone, mail or outside link leaves shows
// where the link really goes. For a table of addresses a page may carry -
// a user name that looks like a host and a path ("%2F", "%3F", "%23",
// "%20"), a user name of more than 400 characters, a right-to-left path, a
// mail address with copies after a long text, a right-to-left recipient,
// plain addresses - the question comes up in the program's box over a
// window, the dealer's yes goes through the X server (XTest), and what
// reaches the launcher is held against what the box showed: the host of an
// outside address stands on a line of its own, each recipient of a mail
// stands there whole, a number stands there with the same characters; and
// each of them reads left to right in the order it leaves, as the box's
// label lays the text out. An outside address with a user name or password
// gets no question and leaves nothing, nor does a telephone number with
// anything but digits, "+ - / ( ) . * #" and spaces (letters, "," and ";",
// full-width and Arabic-Indic digits, right-to-left letters, zero-width and
// combining characters); the log says why.

#include "DataModuleFixture.h"
#include "LinkQuestion.h"
#include "LogLines.h"
#include "XTestInput.h"
#include "app/KTV.App.Browser.h"
#include "core/KTV.PlatformServices.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "web/KTV.GUI.LinkQuestionBox.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrlQuery>

#include <mutex>

namespace {

using S = QString;

constexpr QChar WrapMark(0x200B);

// Where each character of a label's text stands on the screen: the label's
// plain text laid out as the label does (its font, its width, word wrap,
// each line's direction taken from its own text).
class TLaidOut {
public:
  explicit TLaidOut(const QLabel& ALabel) {
    FDocument.setDefaultFont(ALabel.font());
    FDocument.setDocumentMargin(0);
    QTextOption Option = FDocument.defaultTextOption();
    Option.setWrapMode(ALabel.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    FDocument.setDefaultTextOption(Option);
    FDocument.setPlainText(ALabel.text());
    FDocument.setTextWidth(ALabel.wordWrap() ? ALabel.contentsRect().width() : -1);
    FDocument.documentLayout();  // lays it out
  }

  // Whether the characters from AStart to AEnd (without the label's own
  // wrap marks) stand one after another, left to right and line by line:
  // none of them shown before one that comes earlier, or on the same spot.
  ::testing::AssertionResult ReadsInOrder(qsizetype AStart, qsizetype AEnd) const {
    const QString Text = FDocument.toPlainText();
    std::optional<std::pair<qreal, qreal>> Last;  // line's top, x
    for (qsizetype I = AStart; I < AEnd; ++I) {
      if (Text[I] == WrapMark || Text[I].isLowSurrogate()) continue;
      const QTextBlock Block = FDocument.findBlock(int(I));
      const QTextLayout* Layout = Block.layout();
      const int InBlock = int(I - Block.position());
      const QTextLine Line = Layout->lineForTextPosition(InBlock);
      if (!Line.isValid()) return ::testing::AssertionFailure() << "no line for character " << I;
      const qreal Top = Layout->position().y() + Line.y();
      const qreal X = Line.cursorToX(InBlock);
      if (Last && (Top < Last->first || (Top == Last->first && X <= Last->second)))
        return ::testing::AssertionFailure()
               << "\"" << Text.mid(AStart, AEnd - AStart).toStdString() << "\": the character \""
               << QString(Text[I]).toStdString() << "\" (" << I - AStart << ") stands at x " << X
               << ", not right of the one before it (x " << Last->second << ")";
      Last = std::make_pair(Top, X);
    }
    return ::testing::AssertionSuccess();
  }

private:
  QTextDocument FDocument;
};

// AText without the label's wrap marks, and for each of its characters the
// position in AText.
struct TPlain {
  QString Text;
  std::vector<qsizetype> At;
  explicit TPlain(const QString& AText) {
    for (qsizetype I = 0; I < AText.size(); ++I)
      if (AText[I] != WrapMark) {
        Text += AText[I];
        At.push_back(I);
      }
    At.push_back(AText.size());
  }
  // The span of AText that shows APart (at AFrom or later), or none.
  std::optional<std::pair<qsizetype, qsizetype>> Find(const QString& APart, qsizetype AFrom = 0) const {
    const qsizetype I = Text.indexOf(APart, AFrom);
    if (I < 0 || APart.isEmpty()) return std::nullopt;
    return std::make_pair(At[I], At[I + APart.size() - 1] + 1);
  }
};

// ARecipient ("info@xn--mller-kva.de") with its host in the readable form
// and the ASCII form beside it ("info@müller.de (xn--mller-kva.de)"), as a
// question may show it; only where the readable form encodes back to the
// very ASCII form that leaves (the name system ignores the case of ASCII
// letters). Empty otherwise.
QString ReadableRecipient(const QString& ARecipient) {
  const qsizetype At = ARecipient.lastIndexOf(u'@');
  if (At < 0) return QString();
  const QString Ace = ARecipient.mid(At + 1);
  const QString Read = QUrl::fromAce(Ace.toLatin1(), QUrl::IgnoreIDNWhitelist);
  if (Read.isEmpty() || Read == Ace || QString::fromLatin1(QUrl::toAce(Read)).compare(Ace, Qt::CaseInsensitive) != 0)
    return QString();
  return ARecipient.left(At + 1) + Read + S(" (") + Ace + u')';
}

class BrowserQuestionAddress : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    ASSERT_TRUE(XTestInput::Available());
    TPlatformServices::SetProcessLauncher(Launcher);
    // At the right of the shared X server's screen, where no other test's
    // window lies; the questions come up over it.
    Window.setWindowTitle(S("Seite"));
    Window.resize(520, 600);
    Window.move(1120, 100);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }
  void TearDown() override {
    CloseOpenDialogs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDataModuleTest::TearDown();
  }

  // The page's link AUrl as the dealer clicked it on a site: the question in
  // the program's box, when it comes; false when none came.
  bool Follow(const QUrl& AUrl) {
    const TNavigationSource SiteLink{true, false, true, true};
    bool Asked = false;
    HandleNavigation(AUrl, SiteLink, {}, [&](const TLinkQuestion& AQuestion, std::function<void()> AOnYes) {
      Asked = true;
      OpenLinkQuestionBox(&Window, AQuestion.Text, AQuestion.Go, TUrlSchemePage::QuestionGoDelayMs,
                          [OnYes = std::move(AOnYes)](bool AYes) {
                            if (AYes) OnYes();
                          });
    });
    return Asked;
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  QWidget Window;
};

// Each row: the page's address, and the button that lets it go (none: no
// question, nothing leaves, and the log gives the reason).
TEST_F(BrowserQuestionAddress, WhatLeavesIsWhatTheQuestionShowed) {
  const QString LongText = S("Sehr geehrte Damen und Herren, ").repeated(16);  // 496 characters
  const QString LongUser = S("www.mybank.example.").repeated(24);              // 456 characters
  const char* const UserName = "an outside address with a user name or password";
  const char* const NotANumber = "a telephone number with other characters than digits, spaces and + - / ( ) . * #";
  const struct {
    const char* Name;
    QString Url;
    QString Go;
    const char* Why = nullptr;  // the refusal's reason, where nothing leaves
  } Rows[] = {
      {"user name with %2F", S("extern:https://www.mybank.example%2Flogin@evil.example/"), S(""), UserName},
      {"user name with %3F", S("extern:https://www.mybank.example%3Flogin@evil.example/"), S(""), UserName},
      {"user name with %23", S("extern:https://www.mybank.example%23login@evil.example/"), S(""), UserName},
      {"user name with %20", S("extern:https://www.mybank.example%20login@evil.example/"), S(""), UserName},
      {"user name and password", S("extern:https://www.mybank.example:login@evil.example/"), S(""), UserName},
      {"user name of 456 characters", S("extern:https://") + LongUser + S("@evil.example/"), S(""), UserName},
      {"plain outside address", S("extern:https://b.example/auto?id=7"), S("Öffnen")},
      {"host-like path", S("extern:https://evil.example/www.mybank.example%2Flogin%3Fx@y"), S("Öffnen")},
      {"long path", S("extern:https://evil.example:8443/") + S("seite/").repeated(120) + S("?q=1"), S("Öffnen")},
      {"right-to-left path", S("extern:https://evil.example/%D7%A9%D7%9C%D7%95%D7%9D/123"), S("Öffnen")},
      {"right-to-left letter in a number", S("tel:+4930%20%D7%90%20666%20123"), S(""), NotANumber},
      {"Arabic-Indic digits in a number", S("tel:+4930%D9%A1%D9%A2%20666"), S(""), NotANumber},
      {"full-width digits in a number", S("tel:%EF%BC%91%EF%BC%91%EF%BC%90"), S(""), NotANumber},
      {"letters in a number", S("tel:1-800-FLOWERS"), S(""), NotANumber},
      {"a pause in a number", S("tel:110#,+49900123"), S(""), NotANumber},
      {"a parameter in a number", S("tel:+4930666;ext=12"), S(""), NotANumber},
      {"right-to-left override in a number", S("tel:+4930%E2%80%AE666"), S(""), NotANumber},
      {"zero-width space in a number", S("tel:+4930%E2%80%8B666"), S(""), NotANumber},
      {"zero-width joiner in a number", S("tel:+4930%E2%80%8D666"), S(""), NotANumber},
      {"combining mark in a number", S("tel:+4930%CC%B8666"), S(""), NotANumber},
      {"plain number", S("tel:+49 30 666"), S("Anrufen")},
      {"number with every character a number may hold", S("tel:+49 (0)30/666-12.3*4%23"), S("Anrufen")},
      {"copies after a long text", S("mailto:a@b.example?body=") + LongText + S("&cc=c@d.example&bcc=spy@evil.example"),
       S("Schreiben")},
      {"recipient after a long subject",
       S("mailto:a@b.example?subject=") + LongText + S("&body=") + LongText + S("&to=other@evil.example"), S("Schreiben")},
      {"right-to-left recipient", S("mailto:%D7%90%D7%91@evil.example?BCC=spy@evil.example"), S("Schreiben")},
      {"plain mail address", S("mailto:a@b.example"), S("Schreiben")},
      // A host written in Unicode: asked as its ASCII form is, readable or
      // in its ASCII form by the same rules.
      {"outside address with a Unicode host", S("extern:https://müller.de/auto?id=7"), S("Öffnen")},
      {"outside address with an escaped Unicode host", S("extern:https://m%C3%BCller.de/"), S("Öffnen")},
      {"outside address with a look-alike Unicode host", S("extern:https://%D0%B0%D1%80%D1%80%D3%8F%D0%B5.com/"),
       S("Öffnen")},
      // A recipient's host: readable only where that encodes back to what
      // leaves.
      {"recipient's host in a valid ASCII form", S("mailto:info@xn--mller-kva.de"), S("Schreiben")},
      {"recipient's host in a cut ASCII form", S("mailto:info@xn--mller-kv.de"), S("Schreiben")},
      {"copy to a host in a cut ASCII form", S("mailto:a@b.example?cc=info@xn--mller-kv.de"), S("Schreiben")},
      // A telephone address is a number.
      {"empty number", S("tel:"), S(""), "a telephone address without a number"},
      {"number of spaces", S("tel:%20"), S(""), "a telephone address without a number"},
      {"number read as a host", S("tel://+4930123"), S(""), "a telephone address with a host in the place of the number"},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    TLogLines Log;
    const QUrl Url(R.Url);
    const bool Asked = Follow(Url);
    if (R.Go.isEmpty()) {
      EXPECT_FALSE(Asked) << "a question came";
      if (QMessageBox* Open = OpenLinkQuestion()) {
        ADD_FAILURE() << "it asks: " << Open->text().toStdString();
        CloseOpenDialogs();
      }
      QTest::qWait(200);
      EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').toStdString();
      EXPECT_TRUE(Log.Text().contains(S("navigation refused (%1)").arg(QString::fromUtf8(R.Why)))) << Log.Text().toStdString();
      continue;
    }
    if (!Asked) {
      // Every row is tried: the next may tell more.
      ADD_FAILURE() << "no question";
      continue;
    }
    QMessageBox* Box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (Box = OpenLinkQuestion()) != nullptr; }, 10000)) << "no box";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Box));
    const QString Shown = Box->text();
    const auto* Label = Box->findChild<QLabel*>(S("qt_msgbox_label"));
    ASSERT_NE(Label, nullptr);
    ASSERT_EQ(Label->text(), Shown);
    const TLaidOut Laid(*Label);
    const TPlain Plain(Shown);
    ASSERT_TRUE(ClickLinkQuestion(*Box, R.Go)) << Shown.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Launcher->URLs().isEmpty(); }, 10000)) << "nothing left after the yes";
    ASSERT_EQ(Launcher->URLs().size(), 1);
    const QUrl Left(Launcher->URLs().first());
    const std::string Context = "shown: " + Shown.toStdString() + "\nleft: " + Launcher->URLs().first().toStdString();

    if (Left.scheme() == u"tel") {
      // The number, as the text before the question's words shows it: the
      // same characters as leave, read left to right.
      const qsizetype End = Plain.Text.lastIndexOf(S(" anrufen?"));
      ASSERT_GT(End, 0) << Context;
      const QString Number = Plain.Text.left(End);
      EXPECT_EQ(QUrl::fromPercentEncoding(Number.toUtf8()), QUrl::fromPercentEncoding(Left.path(QUrl::FullyEncoded).toUtf8()))
          << Context;
      EXPECT_TRUE(Laid.ReadsInOrder(0, Plain.At[End])) << Context;
    } else if (Left.scheme() == u"mailto") {
      // Every recipient that leaves, whole (as it leaves, or decoded), read
      // left to right.
      QStringList Decoded = Left.path(QUrl::FullyDecoded).split(u','), Encoded = Left.path(QUrl::FullyEncoded).split(u',');
      const QUrlQuery Query(Left);
      const auto DecodedItems = Query.queryItems(QUrl::FullyDecoded), EncodedItems = Query.queryItems(QUrl::FullyEncoded);
      for (qsizetype I = 0; I < DecodedItems.size(); ++I) {
        const QString Key = DecodedItems[I].first.trimmed().toLower();
        if (Key != u"to" && Key != u"cc" && Key != u"bcc") continue;
        Decoded += DecodedItems[I].second.split(u',');
        Encoded += EncodedItems[I].second.split(u',');
      }
      for (qsizetype I = 0; I < Decoded.size(); ++I) {
        std::optional<std::pair<qsizetype, qsizetype>> Span = Plain.Find(Decoded[I].trimmed());
        if (!Span) Span = Plain.Find(Encoded[I].trimmed());
        if (!Span) Span = Plain.Find(ReadableRecipient(Decoded[I].trimmed()));
        if (!Span) {
          ADD_FAILURE() << "the recipient " << Decoded[I].toStdString() << " is not shown whole\n" << Context;
          continue;
        }
        EXPECT_TRUE(Laid.ReadsInOrder(Span->first, Span->second)) << Context;
      }
    } else {
      // The host as the address parser reads it, on a line of its own, read
      // left to right.
      const QString Host = Left.host(QUrl::FullyDecoded), Ace = Left.host(QUrl::EncodeUnicode);
      ASSERT_FALSE(Host.isEmpty()) << Context;
      const QStringList Lines = Plain.Text.split(u'\n');
      qsizetype From = 0;
      bool Found = false;
      for (const QString& Line : Lines) {
        if (Line == Host || Line == Ace || (Host != Ace && Line == Host + S(" (") + Ace + u')')) {
          Found = true;
          EXPECT_TRUE(Laid.ReadsInOrder(Plain.At[From], Plain.At[From + Line.size() - 1] + 1)) << Context;
        }
        From += Line.size() + 1;
      }
      EXPECT_TRUE(Found) << "no line shows the host " << Host.toStdString() << " alone\n" << Context;
    }
  }
}

}  // namespace
