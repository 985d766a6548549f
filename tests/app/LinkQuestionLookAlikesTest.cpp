// The host a page's outside or mail link goes to is shown in its readable
// form only where none of its labels can pass for another name: for a table
// of hosts - whole-script look-alikes of Latin names (the Cyrillic "аррӏе",
// Greek, Armenian, Ethiopic, Georgian, Thai, Lao, Myanmar, Malayalam, Tamil
// and Gujarati ones, also with digits: the Thai "ก11"), labels that mix
// scripts ("аpple" with a Cyrillic "а", "gοοgle" with Greek omicrons,
// "müller中国" with Latin beyond ASCII), letters of Han, kana and Hangul
// that read as Latin letters, "/" or "-" beside other scripts
// ("google.comノevil.jp", "e乂ample.com"), Katakana with a Hiragana "へ",
// labels of digits and look-alikes of digits ("з00"), rare Latin letters
// and letters that pass for plain ones ("ƅank", "gıthub", "ḷily"), letters
// of historic scripts, small capitals and click letters -
// the question shows the ASCII ("xn--") form, which is what the desktop
// looks up; German, French, Polish, Turkish, Maltese, Vietnamese, Greek,
// Cyrillic (also everyday words of look-alike letters: "парк"), Georgian,
// Thai, Lao, Gujarati, Malayalam, Tamil, Ethiopic, Armenian, Japanese,
// Chinese and Korean names that read as themselves keep their readable
// form, with the ASCII form
// beside it. The same for an "extern:" address (its host line and its
// address line; its host written in ASCII or, escaped, in Unicode), the
// address part of a "mailto:" address and a recipient in its "cc" field. A
// recipient's host whose ASCII form is no valid encoding (a cut label) is
// shown in that ASCII form alone.

#include "app/KTV.App.Browser.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

using S = QString;

// The question's text without the zero-width spaces that let the label wrap.
QString Plain(const TLinkQuestion& AQuestion) {
  return QString(AQuestion.Text).remove(QChar(0x200B));
}

struct THostCase {
  const char* Name;
  QString Host;   // as written: its readable form, or its ASCII form
  bool Readable;  // shown readable (with the ASCII form beside it)
};

TEST(LinkQuestionLookAlikes, AHostIsShownReadableOnlyWhereItCannotPassForAnotherName) {
  const THostCase Cases[] = {
      // The look-alikes the tester found.
      {"Cyrillic apple (whole script)", S("xn--80ak6aa92e.com"), false},
      {"apple with a Cyrillic a (mixed)", S("xn--pple-43d.com"), false},
      // More whole-script look-alikes of Latin names.
      {"Cyrillic paypal", S("раураӏ.com"), false},
      {"Cyrillic coco with a digit", S("сосо1.de"), false},
      {"Greek koka", S("κοκα.com"), false},
      {"Armenian goog", S("ցօօց.com"), false},
      {"Cyrillic apple as a sub-domain", S("login.аррӏе.com"), false},
      // Mixed scripts.
      {"google with Greek omicrons", S("gοοgle.com"), false},
      {"paypal with a Cyrillic a", S("pаypal.de"), false},
      {"Hangul with a Cyrillic letter", S("한국а.com"), false},
      {"Han with Cyrillic", S("中文яз.com"), false},
      // Letters outside the set a name is written in.
      {"Cherokee", S("ꮪꭲꮅꭼ.com"), false},
      {"a small capital", S("ᴀpple.com"), false},
      {"a click letter that reads as !", S("shopǃ.com"), false},
      {"a modifier letter that reads as an apostrophe", S("o\u02BCreilly.com"), false},
      // Letters of Han, kana and Hangul that read as Latin letters or as
      // "/" or "-" beside letters of other scripts.
      {"Katakana no as a slash between Latin letters", S("google.comノevil.jp"), false},
      {"Katakana so after Latin letters", S("shopソ.com"), false},
      {"Katakana n alone", S("ン.com"), false},
      {"Han slash before Latin letters", S("丿bank.com"), false},
      {"Han one as a hyphen between Latin letters", S("bank一online.com"), false},
      {"Han line as an l", S("app丨e.com"), false},
      {"Han work as an I", S("工bm.com"), false},
      {"Bopomofo i as an l", S("paypaㄧ.com"), false},
      {"Han ya as a y between Latin letters", S("c丫xe.com"), false},
      {"Han as an x between Latin letters", S("e乂ample.com"), false},
      {"Han two as = between Latin letters", S("a二b.com"), false},
      {"Han dot as a backslash beside Japanese and Latin", S("東丶a.jp"), false},
      {"Han ya after Latin letters", S("abc丫头.cn"), false},
      {"Katakana with a Hiragana pe", S("ヘルぺス.jp"), false},
      {"Hiragana with a Katakana he", S("たいヘん.jp"), false},
      {"Katakana long vowel mark as a hyphen after Latin letters", S("bankー.com"), false},
      {"Katakana iteration mark at the start", S("ヽabc.jp"), false},
      {"Hangul vowel i as an l", S("goog\u1175e.com"), false},
      {"Hangul letters ieung as o", S("b\u110B\u110Bk.com"), false},
      // Labels made only of digits and letters that look like digits.
      {"Cyrillic ze as a 3", S("з00.com"), false},
      {"Cyrillic ze as a 3 under a Cyrillic top-level name", S("з00.рф"), false},
      {"Cyrillic be as a 6", S("б6-1.de"), false},
      {"Georgian vin as a 3", S("ვ00.com"), false},
      {"Armenian sha as a 2", S("2շ2.com"), false},
      {"Devanagari u as a 3", S("उ00.in"), false},
      {"Han as a 4", S("丩0.com"), false},
      {"Bopomofo j as a 4 before Latin letters", S("ㄐyou.com"), false},
      {"Han as a 4 before Latin letters", S("丩sale.cn"), false},
      {"Thai zero among Latin letters", S("g\u0E50\u0E50gle.com"), false},
      {"Bengali digits among Latin letters", S("abc\u09E7\u09E8.com"), false},
      // Whole-script look-alikes of more scripts.
      {"Ethiopic UOT", S("ሀዐፐ.com"), false},
      {"Georgian look-alikes", S("ძიო.com"), false},
      {"Thai look-alikes", S("ทบพ.com"), false},
      {"Lao look-alikes", S("ບປພ.com"), false},
      {"Myanmar look-alikes", S("ဂဝပ.com"), false},
      {"Georgian aen and labial sign", S("ჽჿხ.com"), false},
      {"Lao lo ling", S("ພຣບ.com"), false},
      {"Myanmar nga and kha", S("ငဝဂခဂ.com"), false},
      {"Myanmar tha and ca", S("ထစ.com"), false},
      {"Thai ko kai with digits", S("ก11.com"), false},
      {"Thai sara ae", S("แบบ.com"), false},
      {"Malayalam look-alikes", S("ടഠധ.com"), false},
      {"Malayalam look-alikes with a digit", S("റ1.com"), false},
      {"Tamil look-alikes", S("டபட.com"), false},
      {"Gujarati look-alikes", S("ડટ.com"), false},
      {"Ethiopic se, na and za", S("ስነዘ.com"), false},
      {"Greek tau", S("τοκ.com"), false},
      {"Armenian eh", S("էօ.com"), false},
      {"Cyrillic ka and te", S("кот.com"), false},
      {"Cyrillic tshe as an h", S("ћеӏӏо.com"), false},
      // Cyrillic and Armenian letters that look like Latin ones.
      {"Cyrillic code with an es with descender", S("ҫоԁе.com"), false},
      {"Cyrillic short u", S("ѕўѕ.com"), false},
      {"Cyrillic a with breve", S("ӑрр.com"), false},
      {"Cyrillic small iota of old texts", S("ԁꙇѕс.com"), false},
      {"Armenian wor", S("աօր.com"), false},
      {"Armenian keh", S("քօօ.com"), false},
      // Rare Latin letters, and letters that pass for plain ones away from
      // the languages that write them.
      {"Latin tone six as a b", S("ƅank.com"), false},
      {"Latin dotless i", S("gıthub.com"), false},
      {"Latin kra as a k", S("ĸiosk.de"), false},
      {"Latin schwa outside Azerbaijan", S("təst.com"), false},
      {"Latin thorn outside Iceland", S("þay.com"), false},
      {"Latin a with caron of pinyin", S("bǎnk.com"), false},
      {"Latin turned e", S("\u01DDbay.com"), false},
      {"Latin l with dot below", S("ḷily.com"), false},
      {"Latin d with dot below", S("ḍog.com"), false},
      {"Latin h with stroke outside Malta", S("ħotel.com"), false},
      {"Latin t with stroke outside the Sami countries", S("ŧest.com"), false},
      // Latin letters beyond ASCII written together with Han, kana or
      // Hangul.
      {"German with Han", S("müller中国.com"), false},
      {"French with Hiragana", S("caféの.jp"), false},
      {"German with Hangul", S("über한국.kr"), false},
      // Names that read as themselves.
      {"German", S("müller.de"), true},
      {"German in its ASCII form", S("xn--bcher-kva.de"), true},
      {"German sharp s", S("straße.de"), true},
      {"Spanish", S("señor.es"), true},
      {"Vietnamese", S("tiếng-việt.vn"), true},
      {"Greek", S("ελλάδα.gr"), true},
      {"Russian", S("пример.рф"), true},
      {"Cyrillic look-alike under a Cyrillic top-level name", S("аррӏе.рф"), true},
      {"Japanese (Han and Katakana)", S("日本語ドメイン.jp"), true},
      {"Japanese with the long vowel mark", S("ファミリーマート.jp"), true},
      {"Chinese", S("中文域名.cn"), true},
      {"Korean", S("한국어.kr"), true},
      {"Korea", S("한국.kr"), true},
      {"Greek in full", S("ελληνικά.gr"), true},
      {"Japanese with Hiragana", S("例え.jp"), true},
      {"Chinese short", S("中国.cn"), true},
      {"Chinese with Han as a 4 among Han", S("丩中国.cn"), true},
      {"Japanese with Han one among Han", S("一番.jp"), true},
      {"Japanese with Katakana no among kana", S("ノンソ.jp"), true},
      {"Japanese with Katakana n after Han", S("東京ン.jp"), true},
      {"ASCII Latin with Han", S("abc中国.com"), true},
      {"ASCII Latin with Katakana", S("eコマース.jp"), true},
      {"Polish", S("łódź.pl"), true},
      {"Danish", S("ærø.dk"), true},
      {"French", S("cuillère.fr"), true},
      {"Turkish dotless i in Turkey", S("ışık.com.tr"), true},
      {"Azerbaijani schwa in Azerbaijan", S("səs.az"), true},
      {"Icelandic thorn in Iceland", S("þór.is"), true},
      {"Cyrillic word with ze", S("зал.рф"), true},
      {"Georgian", S("საქართველო.ge"), true},
      {"Thai", S("ไทย.th"), true},
      {"Thai look-alikes under a Thai top-level name", S("ทบพ.ไทย"), true},
      {"Ethiopic", S("ኢትዮጵያ.et"), true},
      {"Armenian", S("հայաստան.am"), true},
      {"Georgian four", S("ოთხი.com"), true},
      {"Lao", S("ລາວ.com"), true},
      {"Thai person", S("คน.com"), true},
      {"Gujarati house", S("ઘર.com"), true},
      {"Malayalam shore", S("കര.com"), true},
      {"Tamil many (a look-alike beside another letter)", S("பல.com"), true},
      {"Chinese word with Han ya", S("丫头.cn"), true},
      {"Katakana with Katakana pe", S("ヘルペス.jp"), true},
      {"Hiragana with Hiragana he", S("たいへん.jp"), true},
      {"Russian park (a word of look-alike letters)", S("парк.com"), true},
      {"Russian course (a word of look-alike letters)", S("курс.com"), true},
      {"Maltese h with stroke in Malta", S("ħamrun.mt"), true},
  };
  for (const THostCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Ace = QString::fromLatin1(QUrl::toAce(C.Host));
    ASSERT_TRUE(Ace.startsWith(u"xn--") || Ace.contains(u".xn--")) << "no international name: " << Ace.toStdString();
    const QString Unicode = QUrl::fromAce(Ace.toLatin1(), QUrl::IgnoreIDNWhitelist);
    const QString Shown = C.Readable ? Unicode + S(" (") + Ace + u')' : Ace;
    const QString InAddress = C.Readable ? Unicode : Ace;

    const QUrl Outside(S("extern:https://") + Ace + S("/login"));
    const TNavigationDecision Open = ClassifyNavigation(Outside);
    ASSERT_EQ(Open.Action, naOpenExternal);
    EXPECT_EQ(Open.Target, S("https://") + Ace + S("/login")) << "what leaves is the ASCII form";
    EXPECT_EQ(Plain(LinkQuestion(Open)), Shown + S("\nhttps://") + InAddress + S("/login im Browser öffnen?"));

    // The same host written in Unicode, as the web engine hands it on
    // (escaped): asked the same way, and the same ASCII form leaves.
    const QString Encoded = QString::fromLatin1(QUrl::toPercentEncoding(C.Host, "."));
    const TNavigationDecision OpenWritten = ClassifyNavigation(QUrl(S("extern:https://") + Encoded + S("/login")));
    EXPECT_EQ(OpenWritten.Action, naOpenExternal) << "written in Unicode";
    EXPECT_EQ(OpenWritten, Open) << "written in Unicode";
    EXPECT_EQ(Plain(LinkQuestion(OpenWritten)), Plain(LinkQuestion(Open))) << "written in Unicode";

    for (const QString& Mail : {S("mailto:info@") + Encoded, S("mailto:a@b.example?cc=info@") + Encoded}) {
      SCOPED_TRACE(Mail.toStdString());
      const TNavigationDecision Write = ClassifyNavigation(QUrl(Mail));
      ASSERT_EQ(Write.Action, naHandToSystem);
      const QString Before = Mail.contains(u'?') ? S("a@b.example?cc=info@") : S("info@");
      EXPECT_EQ(Plain(LinkQuestion(Write)), S("E-Mail an ") + Before + Shown + S(" schreiben?"));
    }
  }
}

// The finding's mail address, as it was written: the recipient's host in
// its ASCII form, the local part as it is; and a plain host stays as it is.
TEST(LinkQuestionLookAlikes, AMailAddressShowsTheRecipientsHostByTheSameRules) {
  const struct {
    QString Url;
    QString Text;
  } Cases[] = {
      {S("mailto:support@%D0%B0%D1%80%D1%80%D3%8F%D0%B5.com"), S("E-Mail an support@xn--80ak6aa92e.com schreiben?")},
      {S("mailto:m%C3%BCller@b.example"), S("E-Mail an müller@b.example schreiben?")},
      {S("mailto:a@b.example,c@xn--pple-43d.com"), S("E-Mail an a@b.example,c@xn--pple-43d.com schreiben?")},
      {S("mailto:info@M%C3%BCLLER.de?subject=Golf"), S("E-Mail an info@müller.de (xn--mller-kva.de)?subject=Golf schreiben?")},
      // An ASCII form that is no valid encoding of a name (cut, or decoding
      // to another name than the one that encodes to it): the ASCII form
      // alone, as it leaves.
      {S("mailto:info@xn--mller-kv.de"), S("E-Mail an info@xn--mller-kv.de schreiben?")},
      {S("mailto:info@xn--strae-oq.de"), S("E-Mail an info@xn--strae-oq.de schreiben?")},
      {S("mailto:info@xn--mller-k9.de"), S("E-Mail an info@xn--mller-k9.de schreiben?")},
      {S("mailto:a@b.example?cc=info@xn--bcher-kv.de"), S("E-Mail an a@b.example?cc=info@xn--bcher-kv.de schreiben?")},
      // Valid encodings stay readable, in any case of their ASCII letters
      // (the name system makes no difference there).
      {S("mailto:info@xn--mller-kva.de"), S("E-Mail an info@müller.de (xn--mller-kva.de) schreiben?")},
      {S("mailto:info@XN--MLLER-KVA.DE"), S("E-Mail an info@müller.de (XN--MLLER-KVA.DE) schreiben?")},
  };
  for (const auto& C : Cases) {
    const TNavigationDecision Write = ClassifyNavigation(QUrl(C.Url));
    ASSERT_EQ(Write.Action, naHandToSystem) << C.Url.toStdString();
    EXPECT_EQ(Plain(LinkQuestion(Write)), C.Text) << C.Url.toStdString();
  }
}

}  // namespace
