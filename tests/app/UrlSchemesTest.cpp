// Every navigation of the built-in browser is judged by its address's scheme
// alone: the restore link, web addresses behind "extern:", telephone and mail
// links leave the browser (to the data module or the desktop, never through
// a shell) and cancel the navigation; text such as "mailto:" inside an
// ordinary address changes nothing; local files and unknown schemes are
// refused.

#include "DataModuleFixture.h"
#include "app/KTV.App.Browser.h"
#include "core/KTV.PlatformServices.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
  const char* Url;
  TNavigationAction Action;
  const char* Target;  // handed out for naOpenExternal and naHandToSystem
};

const TCase Cases[] = {
    {"doapp:DoRestore", naDoRestore, ""},
    {"DOAPP:DoRestore", naDoRestore, ""},  // the scheme in any case
    {"doapp:dorestore", naRefuse, ""},     // the path as written
    {"doapp:Quit", naRefuse, ""},
    {"doapp://DoRestore", naRefuse, ""},
    {"extern:https://b.example/p?q=1", naOpenExternal, "https://b.example/p?q=1"},
    {"extern:http://b.example/", naOpenExternal, "http://b.example/"},
    {"EXTERN:https://b.example/a#teil", naOpenExternal, "https://b.example/a#teil"},
    {"extern:javascript:alert(1)", naRefuse, ""},
    {"extern:file:///etc/passwd", naRefuse, ""},
    {"extern:mailto:a@b.example", naRefuse, ""},
    {"extern:extern:https://b.example/", naRefuse, ""},  // removed once: the rest is no web address
    {"extern:b.example/p", naRefuse, ""},                // not absolute
    {"extern:", naRefuse, ""},
    // A user name or password: the host is what follows the "@".
    {"extern:https://www.mybank.example%2Flogin@evil.example/", naRefuse, ""},
    {"extern:https://u:p@b.example/", naRefuse, ""},
    {"extern:https://@b.example/", naRefuse, ""},
    {"extern:https://b.example/?from=a@c.example", naOpenExternal, "https://b.example/?from=a@c.example"},
    // A host written in Unicode (as the page wrote it, or escaped as the web
    // engine hands it on) leaves in its ASCII form, as one written so.
    {"extern:https://müller.de/", naOpenExternal, "https://xn--mller-kva.de/"},
    {"extern:https://m%C3%BCller.de/auto?id=7", naOpenExternal, "https://xn--mller-kva.de/auto?id=7"},
    {"extern:https://M%C3%9CLLER.de:8443/", naOpenExternal, "https://xn--mller-kva.de:8443/"},
    {"extern:https://xn--mller-kva.de/", naOpenExternal, "https://xn--mller-kva.de/"},
    // Escapes in the host that stand for what is no part of a host name.
    {"extern:https://b.example%2Fwww.mybank.example/", naRefuse, ""},
    {"extern:https://www.mybank.example%40evil.example/", naRefuse, ""},
    {"extern:https://b.example%3A8443/", naRefuse, ""},
    {"extern:https://b%00.example/", naRefuse, ""},
    {"extern:https://%FF.example/", naRefuse, ""},
    {"tel:+4930123", naHandToSystem, "tel:+4930123"},
    {"TEL:+4930123", naHandToSystem, "tel:+4930123"},
    // A telephone address is a number, nothing else: not empty, and no
    // host that the address parser would read in its place.
    {"tel:", naRefuse, ""},
    {"tel:%20", naRefuse, ""},
    {"tel:+", naRefuse, ""},
    {"tel://+4930123", naRefuse, ""},
    {"tel://4930123/", naRefuse, ""},
    {"mailto:a@b.example", naHandToSystem, "mailto:a@b.example"},
    {"mailto:a@b.example?subject=Golf", naHandToSystem, "mailto:a@b.example?subject=Golf"},
    {"https://x.example/?next=mailto:a@b.example", naProceed, ""},
    {"https://x.example/tel:1", naProceed, ""},
    {"https://x.example/?go=extern:https://b.example/", naProceed, ""},
    {"https://x.example/doapp:DoRestore", naProceed, ""},
    {"http://x.example/", naProceed, ""},
    {"about:blank", naProceed, ""},
    {"data:text/html,<p>x</p>", naProceed, ""},
    {"file:///", naProceed, ""},  // our own pages' base
    {"file:///etc/passwd", naRefuse, ""},
    {"file:///?x", naRefuse, ""},
    {"file://host/share", naRefuse, ""},
    {"javascript:alert(1)", naRefuse, ""},
    {"ftp://x.example/", naRefuse, ""},
    {"sms:+4930123", naRefuse, ""},
    {"intent://scan/#Intent;scheme=zxing;end", naRefuse, ""},
    {"", naRefuse, ""},
};

const char* ActionName(TNavigationAction A) {
  switch (A) {
    case naProceed: return "proceed";
    case naDoRestore: return "restore";
    case naOpenExternal: return "open outside";
    case naHandToSystem: return "to the system";
    case naRefuse: return "refuse";
  }
  return "?";
}

class UrlSchemes : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    TPlatformServices::Reset();
    TPlatformServices::SetProcessLauncher(Launcher);
  }
  void TearDown() override {
    TPlatformServices::Reset();
    TTempHomeTest::TearDown();
  }
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
};

TEST_F(UrlSchemes, EachAddressIsJudgedByItsSchemeAlone) {
  for (const TCase& C : Cases) {
    const TNavigationDecision D = ClassifyNavigation(QUrl(QString::fromUtf8(C.Url)));
    EXPECT_STREQ(ActionName(D.Action), ActionName(C.Action)) << C.Url;
    EXPECT_EQ(D.Target, QString::fromUtf8(C.Target)) << C.Url;
  }
}

// Only the addresses the decision names reach the launcher, only the restore
// link runs the restore, and nothing but an ordinary page is loaded: a page
// cannot start a mail or telephone program by putting "mailto:" into a query,
// and the browser never goes to the special address itself.
TEST_F(UrlSchemes, OnlyTheNamedAddressLeavesAndNoSpecialAddressIsLoaded) {
  QStringList Expected;
  for (const TCase& C : Cases) {
    int Restores = 0;
    const bool Load = HandleNavigation(QUrl(QString::fromUtf8(C.Url)), [&] { ++Restores; });
    EXPECT_EQ(Load, C.Action == naProceed) << C.Url;
    EXPECT_EQ(Restores, C.Action == naDoRestore ? 1 : 0) << C.Url;
    if (C.Action == naOpenExternal || C.Action == naHandToSystem) Expected << QString::fromUtf8(C.Target);
    EXPECT_EQ(Launcher->URLs(), Expected) << C.Url;
  }
}

// A navigation a page starts: what leaves the browser only from a click on
// a link, and only to the address of the link the user clicked (not where a
// click handler sends the page); a telephone, mail or outside link from a
// frame of any page as well, the restore link only from the program's own
// page itself; ordinary pages load from anywhere. What a site or a frame
// lets leave waits for the dealer's yes to the question that shows its
// address; the program's own page hands it on at once.
TEST_F(UrlSchemes, APagesNavigationLeavesOnlyFromTheUsersLinkAndAsksUnlessOnTheProgramsOwnPage) {
  // Each a click on the link the user clicked, in the main frame or a frame.
  const TNavigationSource SiteMain{true, false, true, true}, OwnMain{true, true, true, true},
      Frame{false, false, true, true}, OwnFrame{false, true, true, true};
  // A click handler's own address while the user clicks another link, and
  // a navigation to the pointed address that is no click on it (a form, a
  // redirect).
  const TNavigationSource Script{true, false, true, false}, OwnScript{true, true, true, false},
      NoClick{true, false, false, true}, FrameScript{false, false, true, false};
  const struct {
    const char* Url;
    TNavigationSource Source;
    TNavigationAction Action;
    const char* Question;  // the question the dealer answers first, or none
  } Page[] = {
      {"tel:+4930123", SiteMain, naHandToSystem, "+4930123 anrufen?"},
      {"tel:+4930123", OwnMain, naHandToSystem, ""},
      {"tel:+4930123", Frame, naHandToSystem, "+4930123 anrufen?"},
      {"tel:+4930123", OwnFrame, naHandToSystem, "+4930123 anrufen?"},
      {"mailto:a@b.example", Frame, naHandToSystem, "E-Mail an a@b.example schreiben?"},
      {"mailto:a@b.example", SiteMain, naHandToSystem, "E-Mail an a@b.example schreiben?"},
      {"mailto:a@b.example", OwnMain, naHandToSystem, ""},
      {"extern:https://b.example/", SiteMain, naOpenExternal, "b.example\nhttps://b.example/ im Browser öffnen?"},
      {"extern:https://b.example/", Frame, naOpenExternal, "b.example\nhttps://b.example/ im Browser öffnen?"},
      {"extern:https://b.example/", OwnMain, naOpenExternal, ""},
      {"extern:https://müller.de/", SiteMain, naOpenExternal,
       "müller.de (xn--mller-kva.de)\nhttps://müller.de/ im Browser öffnen?"},
      {"extern:https://m%C3%BCller.de/", Frame, naOpenExternal,
       "müller.de (xn--mller-kva.de)\nhttps://müller.de/ im Browser öffnen?"},
      {"tel:", SiteMain, naRefuse, ""},
      {"tel://+4930123", SiteMain, naRefuse, ""},
      {"doapp:DoRestore", OwnMain, naDoRestore, ""},
      {"doapp:DoRestore", SiteMain, naRefuse, ""},
      {"doapp:DoRestore", Frame, naRefuse, ""},
      {"doapp:DoRestore", OwnFrame, naRefuse, ""},
      {"doapp:Quit", OwnMain, naRefuse, ""},
      {"https://x.example/", Frame, naProceed, ""},
      {"https://x.example/?next=mailto:a@b.example", SiteMain, naProceed, ""},
      {"about:blank", Frame, naProceed, ""},
      {"file:///etc/passwd", OwnMain, naRefuse, ""},
      {"javascript:alert(1)", OwnMain, naRefuse, ""},
      {"tel:+4930123", Script, naRefuse, ""},
      {"tel:+4930123", FrameScript, naRefuse, ""},
      {"mailto:a@b.example", Script, naRefuse, ""},
      {"extern:https://b.example/", Script, naRefuse, ""},
      {"doapp:DoRestore", OwnScript, naRefuse, ""},
      {"tel:+4930123", NoClick, naRefuse, ""},
      {"extern:https://b.example/", NoClick, naRefuse, ""},
      {"https://x.example/", Script, naProceed, ""},
      {"https://x.example/", NoClick, naProceed, ""},
  };
  for (const bool Yes : {false, true}) {
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    QStringList Expected;
    for (const auto& C : Page) {
      const QUrl Url(QString::fromUtf8(C.Url));
      const std::string Name = std::string(C.Url) + (C.Source.MainFrame ? " main frame" : " frame") +
                               (C.Source.OwnPage ? ", own page" : ", site") +
                               (C.Source.LinkClicked ? ", link clicked" : ", no click") +
                               (C.Source.PointedAt ? ", pointed at" : ", elsewhere") + (Yes ? ", yes" : ", no");
      const TNavigationDecision D = ClassifyPageNavigation(Url, C.Source);
      EXPECT_STREQ(ActionName(D.Action), ActionName(C.Action)) << Name;
      EXPECT_EQ(AsksBeforeLeaving(Url, C.Source), *C.Question != 0) << Name;
      // Carried out: only what the decision names leaves, the rest stays;
      // what asks leaves only on the dealer's yes, after the answer.
      int Restores = 0;
      QStringList Asked;
      std::function<void()> Answer;
      const bool Load = HandleNavigation(Url, C.Source, [&] { ++Restores; },
                                         [&](const TLinkQuestion& AQuestion, std::function<void()> AOnYes) {
                                           Asked << AQuestion.Text;
                                           Answer = std::move(AOnYes);
                                         });
      EXPECT_EQ(Load, C.Action == naProceed) << Name;
      EXPECT_EQ(Restores, C.Action == naDoRestore ? 1 : 0) << Name;
      EXPECT_EQ(Asked, *C.Question ? QStringList{QString::fromUtf8(C.Question)} : QStringList()) << Name;
      const bool Leaves = C.Action == naOpenExternal || C.Action == naHandToSystem;
      if (Leaves && !*C.Question) Expected << ClassifyNavigation(Url).Target;
      EXPECT_EQ(Launcher->URLs(), Expected) << Name << " before the answer";
      if (Answer && Yes) {
        Answer();
        Expected << ClassifyNavigation(Url).Target;
      }
      EXPECT_EQ(Launcher->URLs(), Expected) << Name;
    }
  }
}

// What asks leaves nothing when there is no one to ask.
TEST_F(UrlSchemes, ALinkThatAsksIsRefusedWithoutAnyoneToAsk) {
  const TNavigationSource SiteMain{true, false, true, true};
  EXPECT_FALSE(HandleNavigation(QUrl(QStringLiteral("tel:+4930123")), SiteMain, {}, {}));
  EXPECT_TRUE(Launcher->URLs().isEmpty());
}

// The question shows where the link goes, readable: escapes decoded where
// that brings no characters that hide or reorder text, the host of an
// outside address on a line of its own, a telephone number decoded, never
// cut; a long run given places to wrap; the button says what the link does.
TEST_F(UrlSchemes, TheQuestionShowsTheExactAddressAndWhatTheLinkDoes) {
  // A path of LinkQuestionAddressMax + 20 letters: cut, with a zero-width
  // space after every 40 characters of the line.
  const QString Long = QStringLiteral("a").repeated(LinkQuestionAddressMax + 20);
  const QString LongLine = QStringLiteral("https://b.example/") + Long.left(LinkQuestionAddressMax - 1) + QChar(0x2026);
  QString LongShown;
  for (qsizetype I = 0; I < LongLine.size(); I += 40) {
    LongShown += LongLine.mid(I, 40);
    if (I + 40 <= LongLine.size()) LongShown += QChar(0x200B);
  }
  const struct {
    QString Url;
    QString Text;
    QString Go;
  } Cases[] = {
      {QStringLiteral("tel:+49%2030%20666"), QStringLiteral("+49 30 666 anrufen?"), QStringLiteral("Anrufen")},
      {QStringLiteral("tel:+49 30 666"), QStringLiteral("+49 30 666 anrufen?"), QStringLiteral("Anrufen")},
      {QStringLiteral("TEL:0800-123"), QStringLiteral("0800-123 anrufen?"), QStringLiteral("Anrufen")},
      {QStringLiteral("tel:(030)/12.34*5%23"), QStringLiteral("(030)/12.34*5# anrufen?"), QStringLiteral("Anrufen")},
      {QStringLiteral("mailto:a@b.example"), QStringLiteral("E-Mail an a@b.example schreiben?"), QStringLiteral("Schreiben")},
      {QStringLiteral("mailto:a@b.example?subject=Golf%20VII&bcc=c@d.example"),
       QStringLiteral("E-Mail an a@b.example?subject=Golf VII&bcc=c@d.example schreiben?"), QStringLiteral("Schreiben")},
      {QStringLiteral("mailto:m%C3%BCller@b.example"), QStringLiteral("E-Mail an müller@b.example schreiben?"),
       QStringLiteral("Schreiben")},
      // An escaped "&" stays escaped: it does not start a field of its own.
      {QStringLiteral("mailto:a@b.example?subject=A%26cc%3Dc"),
       QStringLiteral("E-Mail an a@b.example?subject=A%26cc%3Dc schreiben?"), QStringLiteral("Schreiben")},
      {QStringLiteral("extern:https://b.example/auto?id=7"),
       QStringLiteral("b.example\nhttps://b.example/auto?id=7 im Browser öffnen?"), QStringLiteral("Öffnen")},
      {QStringLiteral("extern:https://b.example:8443/a%20b"),
       QStringLiteral("b.example\nhttps://b.example:8443/a b im Browser öffnen?"), QStringLiteral("Öffnen")},
      {QStringLiteral("extern:https://b.example/") + Long, QStringLiteral("b.example\n") + LongShown + QStringLiteral(" im Browser öffnen?"),
       QStringLiteral("Öffnen")},
      // A host written in Unicode is shown by the same rules as its ASCII
      // form: readable with the ASCII form beside it, or, where it could
      // pass for another name, in its ASCII form alone.
      {QStringLiteral("extern:https://müller.de/auto"),
       QStringLiteral("müller.de (xn--mller-kva.de)\nhttps://müller.de/auto im Browser öffnen?"), QStringLiteral("Öffnen")},
      {QStringLiteral("extern:https://%D0%B0%D1%80%D1%80%D3%8F%D0%B5.com/"),
       QStringLiteral("xn--80ak6aa92e.com\nhttps://xn--80ak6aa92e.com/ im Browser öffnen?"), QStringLiteral("Öffnen")},
  };
  for (const auto& C : Cases) {
    const TLinkQuestion Q = LinkQuestion(ClassifyNavigation(QUrl(C.Url)));
    EXPECT_EQ(Q.Text, C.Text) << C.Url.toStdString();
    EXPECT_EQ(Q.Go, C.Go) << C.Url.toStdString();
  }
  EXPECT_EQ(LinkQuestion(ClassifyNavigation(QUrl(QStringLiteral("doapp:DoRestore")))), TLinkQuestion());
  EXPECT_EQ(LinkQuestion(ClassifyNavigation(QUrl(QStringLiteral("https://b.example/")))), TLinkQuestion());
}

// What the question could not show whole is refused, and the log says why:
// a number or recipients too long for the box, an outside address with a
// user name or password, a number with anything but digits, "+ - / ( ) . *
// #" and spaces (after decoding).
TEST_F(UrlSchemes, WhatTheQuestionCannotShowWholeIsRefused) {
  const QString Digits = QStringLiteral("1").repeated(LinkQuestionAddressMax + 1);
  const QString Many = QStringLiteral("x@b.example,").repeated(LinkQuestionMailWholeMax / 12 + 1);
  const char* const NotANumber = "a telephone number with other characters than digits, spaces and + - / ( ) . * #";
  const struct {
    QString Url;
    const char* Why;
  } Cases[] = {
      {QStringLiteral("tel:") + Digits, "a telephone number too long to show whole"},
      // Letters of any script, a pause or a parameter, digits of other
      // scripts; a right-to-left override would show the digits in another
      // order, a line break would hide the rest, a combining mark would
      // change a digit.
      {QStringLiteral("tel:") + QStringLiteral("%D7%90").repeated(LinkQuestionAddressMax / 6 + 1), NotANumber},
      {QStringLiteral("tel:1-800-FLOWERS"), NotANumber},
      {QStringLiteral("tel:110#,+49900123"), NotANumber},
      {QStringLiteral("tel:+4930123;ext=4"), NotANumber},
      {QStringLiteral("tel:+4930ab;x=1"), NotANumber},
      {QStringLiteral("tel:%EF%BC%91%EF%BC%91%EF%BC%90"), NotANumber},  // full-width "110"
      {QStringLiteral("tel:+4930%D9%A1%D9%A2"), NotANumber},              // Arabic-Indic "12"
      {QStringLiteral("tel:+4930%E2%80%AE666"), NotANumber},
      {QStringLiteral("tel:+4930%0A0666"), NotANumber},
      {QStringLiteral("tel:+4930%CC%B8666"), NotANumber},
      {QStringLiteral("tel:+4930%20%D7%90%20666"), NotANumber},
      {QStringLiteral("tel:+4930%00666"), NotANumber},
      {QStringLiteral("mailto:a@b.example?bcc=") + Many, "recipients too many to show whole"},
      // No number at all, or a host in the place of the number ("tel://"
      // reads "+4930123" as the host 0.75.58.75).
      {QStringLiteral("tel:"), "a telephone address without a number"},
      {QStringLiteral("tel:%20%20"), "a telephone address without a number"},
      {QStringLiteral("tel:+()-"), "a telephone address without a number"},
      {QStringLiteral("tel://+4930123"), "a telephone address with a host in the place of the number"},
      {QStringLiteral("tel://4930123"), "a telephone address with a host in the place of the number"},
      {QStringLiteral("extern:https://www.mybank.example%2Flogin@evil.example/"),
       "an outside address with a user name or password"},
      {QStringLiteral("extern:https://") + QStringLiteral("u").repeated(450) + QStringLiteral("@evil.example/"),
       "an outside address with a user name or password"},
  };
  for (const auto& C : Cases) {
    const QUrl Url(C.Url);
    EXPECT_STREQ(AddressRefusal(Url), C.Why) << C.Url.toStdString();
    EXPECT_EQ(ClassifyNavigation(Url).Action, naRefuse) << C.Url.toStdString();
  }
  // The longest that is still shown whole.
  EXPECT_STREQ(AddressRefusal(QUrl(QStringLiteral("tel:") + Digits.left(LinkQuestionAddressMax))), "");
  EXPECT_STREQ(AddressRefusal(QUrl(QStringLiteral("mailto:a@b.example?body=") + QStringLiteral("x").repeated(5000))), "");
}

TEST_F(UrlSchemes, TheRestoreLinkWithoutAHandlerIsStillCancelled) {
  EXPECT_FALSE(HandleNavigation(QUrl(QStringLiteral("doapp:DoRestore")), {}));
  EXPECT_TRUE(Launcher->URLs().isEmpty());
}

TEST_F(UrlSchemes, EachBrowserPaneHasItsIndicator) {
  const struct {
    TMainTab Tab;
    const char* Name;
  } Tabs[] = {{tiOverview, ""},
              {tiVehicles, "aniCarsBrowser"},
              {tAuctions, ""},
              {tParkingPlace, "aniParkingBrowser"},
              {tSearchMasks, ""},
              {tParallelSearch, "aniParallelSearch"},
              {tPriceRanking, "aniPriceRanking"},
              {tiTopOffers, "aniTopOffers"}};
  for (const auto& T : Tabs) EXPECT_EQ(BrowserActivityIndicator(T.Tab), QLatin1String(T.Name)) << MainTabName(T.Tab).toStdString();
}

}  // namespace
