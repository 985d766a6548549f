// The text routines of the marketplace page parsers.

#include "core/KTV.Classes.h"
#include "services/marketplaces/KTV.Data.Parser.Text.h"
#include "core/KTV.SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>

using namespace Qt::StringLiterals;
using namespace KTV::PageText;

namespace {

// The protected routines of the parsers' base class.
class TTestParser : public TKTVParser {
public:
  using TKTVParser::CapitalizeWords;
  using TKTVParser::DecodeHTMLEntities;
  using TKTVParser::NormalizePhoneNumber;
  using TKTVParser::RemoveQuotes;
  using TKTVParser::StripHTMLTags;
};

// A null QString as expected text equals an empty one, so the cases do not tell the two apart. The
// span test uses the pair as an id and its text.
struct TCase {
  QString Input;
  QString Expected;
};

// Each case's input through AFn gives its expected text.
template <typename TFn>
void ExpectEach(std::initializer_list<TCase> ACases, TFn AFn) {
  for (const TCase& C : ACases) {
    // All cases fail at the same line, so the trace names the input that caused it.
    SCOPED_TRACE(C.Input.toStdString());
    EXPECT_EQ(AFn(C.Input), C.Expected);
  }
}

// Number formats follow the German settings here, whatever the machine's locale.
class PageText : public ::testing::Test {
protected:
  void SetUp() override { SetDefaultFormatSettings(TFormatSettings::Create(u"de-DE"_s)); }
  // The default settings outlive a test, so the German ones must not stay behind for the next.
  void TearDown() override { ResetDefaultFormatSettings(); }
};

// A zero with a blank on each side turns into "(0)", while other blanks, "+", "/" and "-"
// disappear: "+49 0 30/123-45 6" gives 49(0)30123456. Brackets that are already there stay.
TEST_F(PageText, NormalizePhoneNumberDisplayFormKeepsDigitsAndTrunkMarker) {
  ExpectEach(
      {
          {u"+49 0 30/123-45 6"_s, u"49(0)30123456"_s},
          {u"+49 (0)30 1234"_s, u"49(0)301234"_s},
          {u"+49 30 1234"_s, u"49301234"_s},
          {u"030 / 12 34"_s, u"0301234"_s},
          {u"0171-12 34 0 5"_s, u"01711234(0)5"_s},  // " 0 " is a trunk marker wherever it stands
          {u"0301234"_s, u"0301234"_s},
          {u"(030)1234"_s, u"(030)1234"_s},
          {QString(), QString()},
      },
      [](const QString& S) { return TTestParser::NormalizePhoneNumber(S, true); });
}

// Country code and trunk zero are both dropped, so "+49 (0)30/1234" and "030-1234" forms end in
// the same national digits. In "\t030-12\t34 x 56" the tab and dash do not end the run but the "x"
// does, which gives 301234.
TEST_F(PageText, NormalizePhoneNumberBareFormGivesNationalDigits) {
  ExpectEach(
      {
          {u"+49 (0)30/1234"_s, u"301234"_s},
          {u"0049 171 1"_s, u"1711"_s},
          {u"0171 1"_s, u"1711"_s},
          {u"Tel. 0171"_s, u"0171"_s},  // the leading zero goes only when it comes first
          {u"+49"_s, QString()},
          {u"\t030-12\t34 x 56"_s, u"301234"_s},  // the first run of digits
          {u"Fax"_s, QString()},
          {QString(), QString()},
      },
      [](const QString& S) { return TTestParser::NormalizePhoneNumber(S, false); });
}

// A tag needs a letter right after "<" or "</" and a closing ">". Comparison signs, HTML comments,
// "<1>" and an unclosed "<spa" therefore stay as text. Attributes and line breaks inside a tag go
// with it.
TEST_F(PageText, StripHTMLTagsRemovesTagsOnly) {
  ExpectEach(
      {
          {u"a<b>c</b><br/>d"_s, u"acd"_s},
          {u"1 < 2"_s, u"1 < 2"_s},
          {u"<!-- x -->"_s, u"<!-- x -->"_s},
          {u"<span class=\"a\"\ndata-x='1'>Tel</span> > 3"_s, u"Tel > 3"_s},
          {u"<1>x</ 2>"_s, u"<1>x</ 2>"_s},
          {u"x<spa"_s, u"x<spa"_s},
      },
      [](const QString& S) { return TTestParser::StripHTMLTags(S); });
}

// The steps run one after another over the whole text. "&amp;lt;" first becomes "&lt;" and a later
// step makes it "<", but "&amp;amp;" stops at "&amp;" because the step for it has already run.
// Entities without a step stay as they are.
TEST_F(PageText, DecodeHTMLEntitiesStepByStepInItsOrder) {
  ExpectEach(
      {
          {u"&amp;lt;"_s, u"<"_s},
          {u"&amp;amp;"_s, u"&amp;"_s},
          {u"&nbsp;"_s, u" "_s},
          {u"&#128;"_s, u"€"_s},
          {u"&euro;5"_s, u"€5"_s},
          {u"&Auml;&#214;&szlig;"_s, u"ÄÖß"_s},
          {u"&icirc;"_s, u"&icirc;"_s},
          {u"&iuml;"_s, u"&iuml;"_s},
          {u"&thorn;"_s, u"&thorn;"_s},
          {u"&#x41;"_s, u"&#x41;"_s},
          {u"&AUML;"_s, u"&AUML;"_s},  // case-sensitive
          {u"a & b"_s, u"a & b"_s},
      },
      [](const QString& S) { return TTestParser::DecodeHTMLEntities(S); });
}

// Every step against the character that HTML assigns to its entity, and its
// place relative to "&amp;": an escaped entity ("&amp;auml;") is decoded in
// full exactly when its own step comes after the one of "&amp;".
TEST_F(PageText, DecodeHTMLEntitiesCoversItsListWithHtmlCharacters) {
  // The characters are listed here independently of the decoder's own table, so a wrong entry
  // there shows up as a difference.
  const std::map<QString, char16_t> Named = {
      {u"euro"_s, 0x20AC}, {u"quot"_s, 0x22},   {u"amp"_s, 0x26},    {u"lt"_s, 0x3C},     {u"gt"_s, 0x3E},
      {u"sect"_s, 0xA7},   {u"copy"_s, 0xA9},   {u"laquo"_s, 0xAB},  {u"reg"_s, 0xAE},    {u"acute"_s, 0xB4},
      {u"ordm"_s, 0xBA},   {u"raquo"_s, 0xBB},  {u"frac14"_s, 0xBC}, {u"frac12"_s, 0xBD}, {u"frac34"_s, 0xBE},
      {u"Agrave"_s, 0xC0}, {u"Aacute"_s, 0xC1}, {u"Acirc"_s, 0xC2},  {u"Atilde"_s, 0xC3}, {u"Auml"_s, 0xC4},
      {u"Aring"_s, 0xC5},  {u"Ccedil"_s, 0xC7}, {u"Egrave"_s, 0xC8}, {u"Eacute"_s, 0xC9}, {u"Ecirc"_s, 0xCA},
      {u"Euml"_s, 0xCB},   {u"Igrave"_s, 0xCC}, {u"Iacute"_s, 0xCD}, {u"Icirc"_s, 0xCE},  {u"Iuml"_s, 0xCF},
      {u"Ntilde"_s, 0xD1}, {u"Ograve"_s, 0xD2}, {u"Oacute"_s, 0xD3}, {u"Ocirc"_s, 0xD4},  {u"Otilde"_s, 0xD5},
      {u"Ouml"_s, 0xD6},   {u"times"_s, 0xD7},  {u"Oslash"_s, 0xD8}, {u"Ugrave"_s, 0xD9}, {u"Uacute"_s, 0xDA},
      {u"Ucirc"_s, 0xDB},  {u"Uuml"_s, 0xDC},   {u"Yacute"_s, 0xDD}, {u"szlig"_s, 0xDF},  {u"agrave"_s, 0xE0},
      {u"aacute"_s, 0xE1}, {u"acirc"_s, 0xE2},  {u"atilde"_s, 0xE3}, {u"auml"_s, 0xE4},   {u"egrave"_s, 0xE8},
      {u"eacute"_s, 0xE9}, {u"ecirc"_s, 0xEA},  {u"euml"_s, 0xEB},   {u"igrave"_s, 0xEC}, {u"iacute"_s, 0xED},
      {u"eth"_s, 0xF0},    {u"ntilde"_s, 0xF1}, {u"ograve"_s, 0xF2}, {u"oacute"_s, 0xF3}, {u"ocirc"_s, 0xF4},
      {u"otilde"_s, 0xF5}, {u"ouml"_s, 0xF6},   {u"divide"_s, 0xF7}, {u"oslash"_s, 0xF8}, {u"ugrave"_s, 0xF9},
      {u"uacute"_s, 0xFA}, {u"ucirc"_s, 0xFB},  {u"uuml"_s, 0xFC},   {u"yacute"_s, 0xFD}, {u"yuml"_s, 0xFF},
  };
  const auto Steps = EntitySteps();
  // 70 named entities, 15 numeric ones and "&nbsp;" make 86.
  ASSERT_EQ(Steps.size(), 86u);
  // "&euro;", "&#128;", "&quot;" and "&#34;" run before "&amp;".
  ASSERT_EQ(QString::fromUtf16(Steps[4].Entity), u"&amp;"_s);
  int Numeric = 0;
  for (size_t I = 0; I < Steps.size(); ++I) {
    const QString Entity = QString::fromUtf16(Steps[I].Entity);
    SCOPED_TRACE(Entity.toStdString());
    ASSERT_TRUE(Entity.startsWith(u'&') && Entity.endsWith(u';'));
    // Cuts off "&" and ";": "&auml;" has six characters, and the four from index 1 are the name.
    const QString Name = Entity.mid(1, Entity.size() - 2);
    QChar Expected;
    if (Name.startsWith(u'#')) {
      ++Numeric;
      const int Code = Name.mid(1).toInt();
      // Code 128 is a control character in Unicode; HTML reads it as the euro sign, so it is the
      // one number that is not its own character.
      Expected = Code == 128 ? QChar(0x20AC) : QChar(char16_t(Code));
    } else if (Name == u"nbsp"_s) {
      // The result is a plain blank and not the no-break space U+00A0.
      Expected = QChar(u' ');
    } else {
      ASSERT_EQ(Named.count(Name), 1u);
      Expected = QChar(Named.at(Name));
    }
    EXPECT_EQ(TTestParser::DecodeHTMLEntities(Entity), QString(Expected));
    // Two in a row show that each occurrence is replaced and that the text around them is left
    // alone.
    EXPECT_EQ(TTestParser::DecodeHTMLEntities(u"x"_s + Entity + Entity + u"y"_s),
              u"x"_s + Expected + Expected + u"y"_s);
    const QString Escaped = u"&amp;"_s + Entity.mid(1);
    // Steps 0 to 3 are over when "&amp;" is decoded, so "&amp;euro;" ends as "&euro;". Step 4 is
    // "&amp;" itself. The later ones still see the new entity, so "&amp;auml;" ends as "ä".
    const QString Once = I < 4 ? Entity : (I == 4 ? u"&amp;"_s : QString(Expected));
    EXPECT_EQ(TTestParser::DecodeHTMLEntities(Escaped), Once);
  }
  EXPECT_EQ(Numeric, 15);
  // A name in the map without a step would make the sum too large; the loop above finds only the
  // opposite case.
  EXPECT_EQ(Named.size() + size_t(Numeric) + 1, Steps.size());  // + "&nbsp;"
}

TEST_F(PageText, RemoveQuotesAndCapitalizeWords) {
  // The semicolon goes along with the quote characters, while the typographic quotes in the next
  // line stay.
  EXPECT_EQ(TTestParser::RemoveQuotes(u"a`b´c;d'e\"f"_s), u"abcdef"_s);
  EXPECT_EQ(TTestParser::RemoveQuotes(u"„Käfer“"_s), u"„Käfer“"_s);
  // Only the first letter of a word is raised and the rest is kept, so "bAHNHOF" becomes
  // "BAHNHOF". A word starts at the beginning or after a blank, not after a hyphen or tab, and
  // umlauts are not raised.
  ExpectEach(
      {
          {u"  äpfel und birnen"_s, u"  äpfel Und Birnen"_s},
          {u"bAHNHOF str"_s, u"BAHNHOF Str"_s},
          {u"a-b c\td"_s, u"A-b C\td"_s},
          {u"über 1a"_s, u"über 1a"_s},
          {QString(), QString()},
      },
      [](const QString& S) { return TTestParser::CapitalizeWords(S); });
}

TEST_F(PageText, CollectScriptIdsDropsTheFirstOfSeveral) {
  // A single id is kept; from several the first is dropped, and repeats stay in the list. An id
  // counts only in the form "id" plus digits between single quotes.
  const struct {
    QString Page;
    QStringList Expected;
  } Cases[] = {
      {u"<script>$('#id12').text(a);</script>"_s, {u"id12"_s}},
      {u"$('#id1')x$('#id22')y$('#id333')"_s, {u"id22"_s, u"id333"_s}},
      {u"$('#id5')$('#id7')$('#id7')"_s, {u"id7"_s, u"id7"_s}},
      {u"$('#ab1') $(\"#id2\") $('#id')"_s, {}},
      {QString(), {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Page.toStdString());
    QStringList Ids;
    CollectScriptIds(C.Page, Ids);
    EXPECT_EQ(Ids, C.Expected);
  }
}

TEST_F(PageText, GetSpanTextOfTheFirstSpanWithThatId) {
  // The span id7 occurs twice and the first one counts. Outer white space is trimmed, but the
  // blank inside "03 0" stays.
  const QString Page = u"<span id='id7'>\t03 0\n</span><span id='id8'><b>12</b> 34 </span><span id='id7'>9</span>"_s;
  const TCase Cases[] = {
      {u"id7"_s, u"03 0"_s},
      {u"id8"_s, u"12 34"_s},
      {u"id9"_s, QString()},
      {u"id"_s, QString()},
  };
  QStringList Ids, Expected;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Input.toStdString());
    EXPECT_EQ(GetSpanText(Page, C.Input), C.Expected);
    // Each id is asked for twice, so the call for many ids must also answer repeats, with an empty
    // text for an unknown id so that the lists stay aligned.
    Ids << C.Input << C.Input;
    Expected << C.Expected << C.Expected;
  }
  // All at once: the same texts, in the order of the ids.
  EXPECT_EQ(GetSpanTexts(Page, Ids), Expected);
  // A span that is never closed has no text, before a closed one or not.
  const QString Open = u"<span id='id3'>1<span id='id4'>2</b>"_s;
  for (const QString& Text : {Open, Open + u"</span>"_s}) {
    SCOPED_TRACE(Text.toStdString());
    // The ids are asked for in the reverse of their order on the page.
    const QStringList Both{u"id4"_s, u"id3"_s};
    QStringList One;
    for (const QString& Id : Both) One << GetSpanText(Text, Id);
    EXPECT_EQ(GetSpanTexts(Text, Both), One);
  }
  // With one closing tag, the text of id3 runs up to it and across the opening of id4; without the
  // tags "1" and "2" remain.
  EXPECT_EQ(GetSpanText(Open + u"</span>"_s, u"id3"_s), u"12"_s);
}

// Each </p> gives one CR LF, and empty paragraphs add none. Everything from a German postal-code
// line to the end is cut; "A-1010" is not taken for one, so that line stays, without a line end
// after it.
TEST_F(PageText, CleanAddressTextKeepsTheStreetLines) {
  ExpectEach(
      {
          {u"Hauptstr. 1</p>D-10115  Berlin"_s, u"Hauptstr. 1\r\n"_s},
          // "$" is the end of the text: lines after the postal-code line go too.
          {u"Hauptstr. 1</p>D-10115 Berlin</p>Tel. 030 1234"_s, u"Hauptstr. 1\r\n"_s},
          {u"<b>Autohaus&nbsp;&Ouml;zt&uuml;rk</b></p></p>\tAm  Markt   5</p></p>"_s,
           u"Autohaus Öztürk\r\nAm Markt 5\r\n"_s},
          {u"Weg 2</p>A-1010 Wien"_s, u"Weg 2\r\nA-1010 Wien"_s},
          {QString(), QString()},
      },
      [](const QString& S) { return CleanAddressText(S); });
}

// Halves go up in size and not to the even neighbour: "2,5" gives 3, and "1234,5" is rounded to
// 1235 and then grouped.
TEST_F(PageText, FormatThousandsGroupsAndRoundsHalvesAwayFromZero) {
  ExpectEach(
      {
          {u"1234567"_s, u"1.234.567"_s},
          {u"999"_s, u"999"_s},
          {u"1000"_s, u"1.000"_s},
          {u"2,5"_s, u"3"_s},
          {u"1234,5"_s, u"1.235"_s},
          {u"-1234567"_s, u"-1.234.567"_s},
          {u" 42 "_s, u"42"_s},
      },
      [](const QString& S) { return FormatThousands(S); });
  // Grouped input such as "1.234" is refused too, so separators must be removed before the call.
  for (const QString& Bad : {u"abc"_s, QString(), u"1.234"_s, u"12 km"_s}) {
    SCOPED_TRACE(Bad.toStdString());
    EXPECT_THROW(FormatThousands(Bad), EConvertError);
  }
}

// Point and comma change roles under these settings: the text with a decimal comma that was valid
// in the test before now throws.
TEST_F(PageText, FormatThousandsFollowsTheDefaultSettings) {
  SetDefaultFormatSettings(TFormatSettings::Create(u"en-US"_s));
  EXPECT_EQ(FormatThousands(u"1234567.5"_s), u"1,234,568"_s);
  EXPECT_THROW(FormatThousands(u"1234,5"_s), EConvertError);
}

TEST_F(PageText, KWToPSAndLineBreaks) {
  // One kW is about 1.36 PS and the result is rounded: 55 kW is about 74.8, so 75. A text that is
  // no number gives "0" and does not throw.
  ExpectEach({{u"100"_s, u"136"_s}, {u"x"_s, u"0"_s}, {u"55"_s, u"75"_s}, {u"1"_s, u"1"_s}},
             [](const QString& S) { return KWToPS(S); });
  const QString Text = u"a\n\rb\r\nc\nd\re"_s;
  // With false only the pair LF CR is removed, with true only CR LF; single characters stay in
  // both cases.
  EXPECT_EQ(RemoveLineBreaks(Text, false), u"ab\r\nc\nd\re"_s);
  EXPECT_EQ(RemoveLFCR(Text), u"ab\r\nc\nd\re"_s);
  EXPECT_EQ(RemoveLineBreaks(Text, true), u"a\n\rbc\nd\re"_s);
  // The text has no CR directly followed by LF, so nothing is removed.
  EXPECT_EQ(RemoveLineBreaks(u"\n\r\r"_s, true), u"\n\r\r"_s);
}

TEST_F(PageText, ValidatedPageReplacesLoneSurrogatesOnly) {
  QString Page = u"a😀b"_s;  // a surrogate pair stays
  EXPECT_EQ(ValidatedPage(Page), Page);
  Page += QChar(0xD83D);          // high surrogate at the end
  // The stray low surrogate now stands right before the valid pair, which must still be recognized
  // as a pair. Each lone unit is replaced by one U+FFFD, so the length stays the same.
  Page.insert(1, QChar(0xDE00));  // low surrogate without its high one
  const QString Valid = ValidatedPage(Page);
  EXPECT_TRUE(Valid.isValidUtf16());
  EXPECT_EQ(Valid, u"a\uFFFD😀b\uFFFD"_s);
}

}  // namespace
