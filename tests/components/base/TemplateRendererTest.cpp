// The template renderer of the detail pages: values and their escaping,
// conditions, loops, comments, literal blocks, error lines, the namespace
// value cache and compiled files.

#include "components/base/KTV.GUI.Template.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <map>
#include <memory>

// Readable values in failure messages (found by argument lookup).
static void PrintTo(const TTemplateValue& V, std::ostream* AOut) {
  *AOut << "kind " << int(V.Kind()) << (V.IsTrustedHtml() ? " trusted " : " ") << V.AsText().toStdString();
}

namespace {

// A namespace of fixed values that counts how often each name is asked for.
class TMapNamespace : public ITemplateNamespace {
public:
  explicit TMapNamespace(QString AName = QStringLiteral("data"), bool AUseCache = true)
      : FName(std::move(AName)), FUseCache(AUseCache) {}

  QString GetName() const override { return FName; }
  // No index and a range of 0 to 0 make this a namespace with a single record, so the renderer is
  // expected to ask with index 0.
  bool IsIndexSupported() const override { return false; }
  bool UseCache() const override { return FUseCache; }
  void GetIndexProperties(int& AMin, int& AMax) const override { AMin = AMax = 0; }
  TTemplateValue GetVariable(int AIndex, const QString& AVarName) override {
    // Calls are counted before the lookup and under the spelling used in the request. Unknown
    // names count too, and a test interested in one variable has to add up its spellings.
    ++Calls[AVarName];
    Indexes << AIndex;
    // The keys are compared one by one because a QHash lookup distinguishes upper and lower case,
    // while template names do not.
    for (auto It = Values.begin(); It != Values.end(); ++It)
      if (SameAsciiText(It.key(), AVarName)) return It.value();
    // The default value is the null value, which renders as nothing and is false in a condition.
    return TTemplateValue();
  }

  QHash<QString, TTemplateValue> Values;
  QHash<QString, int> Calls;
  QList<int> Indexes;

private:
  QString FName;
  bool FUseCache;
};

// Each test gets its own renderer with one namespace "data" of sample values. Tests change those
// values through FData and render again.
class TemplateRenderer : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    auto Ns = std::make_unique<TMapNamespace>();
    // The plain pointer has to be taken before the move below, which leaves Ns empty.
    FData = Ns.get();
    FData->Values = {
        {"Label", TTemplateValue::Text("BMW 320d")},
        {"Doors", TTemplateValue::Integer(5)},
        {"Zero", TTemplateValue::Integer(0)},
        {"CCM", TTemplateValue::Float(1598.5)},
        {"Empty", TTemplateValue::Text("")},
        {"Features", TTemplateValue::List({"ABS", "ESP", "Klima"})},
        {"NoFeatures", TTemplateValue::List({})},
        {"Null", TTemplateValue()},
        {"Five", TTemplateValue::Text("5")},
        {"Html", TTemplateValue::Text("<script>alert('x')</script> & \"q\"")},
        {"Note", TTemplateValue::TrustedHtml("<u><b>noch nicht</b></u>")},
    };
    FRenderer.AddNamespace(std::move(Ns));
  }

  // Compiles and runs ASource; fails the test on a compile error.
  QString Render(const QString& ASource) {
    QStringList Errors;
    // The checks are EXPECT because ASSERT needs a function that returns void. After a compile
    // error Execute still runs and returns an empty text, so the calling test fails as well.
    EXPECT_TRUE(FRenderer.Compile(ASource, Errors)) << ASource.toStdString() << "\n" << Errors.join('\n').toStdString();
    EXPECT_TRUE(Errors.isEmpty());
    return FRenderer.Execute();
  }

  QStringList Errors(const QString& ASource) {
    QStringList Result;
    // The opposite of Render: a source that compiles fails the test, and the list returned is then
    // empty. Callers check the size before they use the first entry.
    EXPECT_FALSE(FRenderer.Compile(ASource, Result)) << ASource.toStdString();
    return Result;
  }

  TTemplateRenderer FRenderer;
  // Not owned: the namespace belongs to FRenderer after SetUp.
  TMapNamespace* FData = nullptr;
};

// Moves the file's modification time ASeconds ahead (a rewrite within the
// clock's resolution would keep it).
void Touch(const QString& APath, int ASeconds) {
  // ReadWrite opens the file without emptying it, so only its time changes. The file has to be
  // open for setFileTime to work.
  QFile F(APath);
  ASSERT_TRUE(F.open(QIODevice::ReadWrite));
  ASSERT_TRUE(F.setFileTime(QDateTime::currentDateTime().addSecs(ASeconds), QFileDevice::FileModificationTime));
}

struct TCase {
  const char* Source;
  const char* Expected;
};

TEST_F(TemplateRenderer, VariablesWriteTheirTextAndNullOrUnknownWriteNothing) {
  const TCase Cases[] = {
      {"<h1>{$data.Label}</h1>", "<h1>BMW 320d</h1>"},
      {"{$DATA.label}|{$Data.LABEL}", "BMW 320d|BMW 320d"},  // names in any case
      {"{$data.Doors}", "5"},
      {"{$data.CCM}", "1598,5"},  // floats by FloatToStr in the (pinned German) default settings
      {"{$data.Features}", "ABS, ESP, Klima"},
      {"[{$data.Null}]", "[]"},
      {"[{$data.NotThere}]", "[]"},
      {"[{$other.Label}]", "[]"},  // a namespace nobody registered
      {"a\nb {$data.Label}\n", "a\nb BMW 320d\n"},
      {"", ""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Render(C.Source), C.Expected) << C.Source;
}

TEST_F(TemplateRenderer, EveryValueIsEscapedExceptTrustedHtml) {
  // Each character is escaped once. The "&" that begins an entity such as "&lt;" is not escaped a
  // second time.
  EXPECT_EQ(Render("{$data.Html}"), "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;");
  EXPECT_EQ(Render("{$data.Note}"), "<u><b>noch nicht</b></u>");
  // List items and loop items are escaped too.
  FData->Values["Features"] = TTemplateValue::List({"<b>", "a&b"});
  EXPECT_EQ(Render("{$data.Features}|{foreach $data.Features as $f}[{$f}]{/foreach}"),
            "&lt;b&gt;, a&amp;b|[&lt;b&gt;][a&amp;b]");
  // The template's own text is the page and stays as written.
  EXPECT_EQ(Render("<a href=\"x\">&amp;</a>"), "<a href=\"x\">&amp;</a>");
}

TEST_F(TemplateRenderer, IfElseifElseTakeTheFirstBranchThatHolds) {
  // With the values from SetUp, null and zero are false and the number of doors is 5, so the third
  // branch is the first that holds. With 4 doors nothing holds and the else branch is written.
  const char* Source = "{if $data.Null}A{elseif $data.Zero}B{elseif $data.Doors == 5}C{else}D{/if}";
  EXPECT_EQ(Render(Source), "C");
  FData->Values["Doors"] = TTemplateValue::Integer(4);
  EXPECT_EQ(Render(Source), "D");
  // The entry named "Null" now holds text, so the first condition is true and the ones after it no
  // longer matter.
  FData->Values["Null"] = TTemplateValue::Text("x");
  EXPECT_EQ(Render(Source), "A");
  EXPECT_EQ(Render("[{if $data.Empty}x{/if}]"), "[]");
  EXPECT_EQ(Render("{if $data.Label}{if !$data.Empty}nested{/if}{/if}"), "nested");
}

TEST_F(TemplateRenderer, ConditionsTable) {
  // Numbers written as text compare as numbers, so "5" equals 5.0 although the texts differ. Text
  // that is no number never equals 0, and neither does an empty text. Only null equals both '' and
  // 0.
  const TCase Cases[] = {
      // truthiness
      {"$data.Label", "1"}, {"$data.Empty", "0"}, {"$data.Doors", "1"}, {"$data.Zero", "0"},
      {"$data.CCM", "1"}, {"$data.Features", "1"}, {"$data.NoFeatures", "0"}, {"$data.Null", "0"},
      {"!$data.Null", "1"}, {"!$data.Label", "0"},
      // text comparisons
      {"$data.Label == \"BMW 320d\"", "1"}, {"$data.Label == 'BMW 320d'", "1"}, {"$data.Label == \"bmw 320d\"", "0"},
      {"$data.Label != \"BMW 320d\"", "0"}, {"$data.Label != \"Audi\"", "1"}, {"$data.Empty == ''", "1"},
      {"$data.Null == ''", "1"}, {"'a\\'b' == 'a\\'b'", "1"},
      // numbers
      {"$data.Doors == 5", "1"}, {"$data.Doors==5", "1"}, {"$data.Doors == 4", "0"}, {"$data.Doors != 4", "1"},
      {"$data.Doors == \"5\"", "1"}, {"$data.Five == 5", "1"}, {"$data.Five == 5.0", "1"},
      {"$data.CCM == 1598.5", "1"}, {"$data.CCM == 1598", "0"}, {"$data.Zero == 0", "1"}, {"$data.Null == 0", "1"},
      {"$data.Label == 0", "0"}, {"$data.Empty == 0", "0"}, {"$data.Zero == -1", "0"},
  };
  for (const TCase& C : Cases) {
    // The condition is wrapped in an if with both branches, so a false result shows as "0" and
    // cannot be confused with missing output.
    const QString Source = QStringLiteral("{if %1}1{else}0{/if}").arg(QString::fromUtf8(C.Source));
    EXPECT_EQ(Render(Source), C.Expected) << C.Source;
  }
}

TEST_F(TemplateRenderer, ForeachWalksTheListAndForeachelseTakesEmptyListsAndOtherValues) {
  const char* Source = "<ul>{foreach $data.Features as $f}<li>{$f}</li>{foreachelse}<li>keine</li>{/foreach}</ul>";
  EXPECT_EQ(Render(Source), "<ul><li>ABS</li><li>ESP</li><li>Klima</li></ul>");
  // Anything but a list with items goes to the foreachelse branch. Even the non-empty text "ABS"
  // and the number 3 are not treated as a list of one item.
  for (const TTemplateValue& V : {TTemplateValue::List({}), TTemplateValue(), TTemplateValue::Text(""),
                                  TTemplateValue::Text("ABS"), TTemplateValue::Integer(3)}) {
    FData->Values["Features"] = V;
    EXPECT_EQ(Render(Source), "<ul><li>keine</li></ul>") << ::testing::PrintToString(V);
  }
  // Without foreachelse an empty list writes nothing; loops nest, and the
  // inner variable hides an outer one of the same name.
  FData->Values["Features"] = TTemplateValue::List({"a", "b"});
  FData->Values["Other"] = TTemplateValue::List({"1", "2"});
  EXPECT_EQ(Render("[{foreach $data.NoFeatures as $f}x{/foreach}]"), "[]");
  EXPECT_EQ(Render("{foreach $data.Features as $f}{foreach $data.Other as $g}{$f}{$g} {/foreach}{/foreach}"),
            "a1 a2 b1 b2 ");
  // In the first outer round the inner loop writes "12". After it ends, $f is the outer "a" again,
  // which gives "12a;".
  EXPECT_EQ(Render("{foreach $data.Features as $f}{foreach $data.Other as $f}{$f}{/foreach}{$f};{/foreach}"),
            "12a;12b;");
  EXPECT_EQ(Render("{foreach $data.Features as $f}{if $f == 'b'}B{else}{$f}{/if}{/foreach}"), "aB");
}

TEST_F(TemplateRenderer, CommentsAreDroppedAndLiteralBlocksStayAsWritten) {
  // The tags inside the comment are not parsed. If they were, the {if} without a condition would
  // be an error.
  EXPECT_EQ(Render("a{* one *}b{* two\nlines {$data.Label} {if} *}c"), "abc");
  const char* Css = "<style>{literal}body { margin: 0; } .x{color:red}{/literal}</style>{$data.Doors}";
  EXPECT_EQ(Render(Css), "<style>body { margin: 0; } .x{color:red}</style>5");
  // Inside a literal block even a valid variable and a broken {if} come out as plain text.
  EXPECT_EQ(Render("{literal}{$data.Label}{if}{/literal}"), "{$data.Label}{if}");
  // Lines inside comments and literal blocks still count for error lines.
  QStringList E = Errors("{*\n*}{literal}\n{/literal}\n{bogus}");
  ASSERT_EQ(E.size(), 1);
  EXPECT_EQ(E[0], "Line 4: unknown tag {bogus}");
}

TEST_F(TemplateRenderer, ErrorsComeAsLinesWithTheirLineNumbers) {
  // Unclosed blocks are reported at the line that opened them, not at the end of the source. A
  // quote left open hides the closing brace, so that tag counts as unclosed. The part quoted in
  // such a message is short: 20 characters in one case, up to the line break in the other.
  const TCase Cases[] = {
      {"<p>\n<b>\n{foo}\n</b>", "Line 3: unknown tag {foo}"},
      {"a\n{if $data.Label}never closed", "Line 2: unclosed {if}"},
      {"{if $data.Label}x{else}y", "Line 1: unclosed {if}"},
      {"{foreach $data.Features as $f}x", "Line 1: unclosed {foreach}"},
      {"x\n\n{/if}", "Line 3: unexpected {/if}"},
      {"{else}", "Line 1: unexpected {else}"},
      {"{foreachelse}", "Line 1: unexpected {foreachelse}"},
      {"{if $data.A}{foreachelse}{/if}", "Line 1: unexpected {foreachelse}"},
      {"{if}", "Line 1: bad expression {if}: condition expected"},
      {"{if $data.A === 1}x{/if}", "Line 1: bad expression {if $data.A === 1}: unknown operator"},
      {"{if $data.A < 1}x{/if}", "Line 1: bad expression {if $data.A < 1}: \"==\" or \"!=\" expected at \"< 1\""},
      {"{if $data.A == }x{/if}", "Line 1: bad expression {if $data.A == }: value expected"},
      {"{if $data.A == 'x}x{/if}", "Line 1: unclosed tag \"{if $data.A == 'x}x{\""},
      {"{$data}", "Line 1: bad expression {$data}: unknown variable \"$data\""},
      {"{$f}", "Line 1: bad expression {$f}: unknown variable \"$f\""},
      {"{$data.A.B}", "Line 1: bad expression {$data.A.B}: unexpected \".B\""},
      {"{$data.}", "Line 1: bad expression {$data.}: variable name expected after \"$data.\""},
      {"{foreach $data.F}x{/foreach}", "Line 1: bad expression {foreach $data.F}: \"as $<name>\" expected"},
      {"{foreach $data.F as f}x{/foreach}", "Line 1: bad expression {foreach $data.F as f}: \"as $<name>\" expected"},
      {"{* open", "Line 1: unclosed comment"},
      {"x\n{literal}{", "Line 2: unclosed {literal}"},
      {"a {$data.Label\n}", "Line 1: unclosed tag \"{$data.Label\""},
      // CSS braces outside a literal block are tags, and no good ones.
      {"<style>\nbody { margin: 0 }\n</style>", "Line 2: unknown tag { margin: 0 }"},
  };
  for (const TCase& C : Cases) {
    const QStringList E = Errors(C.Source);
    // Stops the test before E[0] would read from an empty list.
    ASSERT_FALSE(E.isEmpty()) << C.Source;
    // Only the first message is compared, so further errors that follow from the same mistake do
    // not affect the case.
    EXPECT_EQ(E[0], C.Expected) << C.Source;
  }
}

TEST_F(TemplateRenderer, EveryErrorIsReportedAndAFailedCompileLeavesNothingToExecute) {
  // A good template is compiled first. The empty result at the end then shows that the failed
  // compile discarded it, and not merely that there was nothing before.
  ASSERT_EQ(Render("{$data.Label}"), "BMW 320d");
  // The compiler goes on after an error, so three independent mistakes give three messages in the
  // order of their lines.
  const QStringList E = Errors("{foo}\n{bar}\n{if $data.A}");
  EXPECT_EQ(E, QStringList({"Line 1: unknown tag {foo}", "Line 2: unknown tag {bar}", "Line 3: unclosed {if}"}));
  EXPECT_EQ(FRenderer.Execute(), "");
}

TEST_F(TemplateRenderer, ANamespaceThatAllowsItIsAskedOncePerNameAndRendering) {
  EXPECT_EQ(Render("{$data.Label}{$data.LABEL}{if $data.label}{$data.Label}{/if}"), "BMW 320dBMW 320dBMW 320d");
  // Four uses in three spellings lead to a single request. Which spelling reaches the namespace is
  // left open, so the three counts are added.
  EXPECT_EQ(FData->Calls.value("Label") + FData->Calls.value("LABEL") + FData->Calls.value("label"), 1);
  EXPECT_EQ(FData->Indexes, QList<int>({0}));
  // The next rendering asks again: values are never kept between renderings.
  FData->Values["Label"] = TTemplateValue::Text("Audi A4");
  // Execute runs again without a new Compile, so the new text can only come from a fresh request
  // to the namespace.
  EXPECT_EQ(FRenderer.Execute(), "Audi A4Audi A4Audi A4");

  TTemplateRenderer Uncached;
  auto Ns = std::make_unique<TMapNamespace>("Data", /*AUseCache=*/false);
  TMapNamespace* Raw = Ns.get();
  Raw->Values["Label"] = TTemplateValue::Text("x");
  Uncached.AddNamespace(std::move(Ns));
  QStringList Errs;
  ASSERT_TRUE(Uncached.Compile("{$data.Label}{$data.Label}{$data.Label}", Errs));
  EXPECT_EQ(Uncached.Execute(), "xxx");
  // With the cache turned off, each of the three uses asks the namespace again.
  EXPECT_EQ(Raw->Calls.value("Label"), 3);
}

TEST_F(TemplateRenderer, ANamespaceOfTheSameNameReplacesTheFirst) {
  // The name differs from "data" only in case, so it counts as the same namespace. Later tests of
  // this kind should not use FData after the replacement.
  auto Second = std::make_unique<TMapNamespace>("DATA");
  Second->Values["Label"] = TTemplateValue::Text("second");
  FRenderer.AddNamespace(std::move(Second));
  EXPECT_EQ(Render("{$data.Label}"), "second");
}

TEST_F(TemplateRenderer, CompiledFilesAreReadAsUtf8AndCompiledAgainWhenRewritten) {
  // The cache is static and thus shared by all renderers. Clearing it keeps results of earlier
  // tests out of this one.
  TTemplateRenderer::ClearCache();
  const QString Path = HomePath("t/page.html");
  // The file starts with the UTF-8 byte order mark. The expected output begins directly with
  // "<p>", so the mark must not become part of the page.
  WriteTestFile(Path, QByteArray("\xEF\xBB\xBF") + QString("<p>Gebrauchtwagen für {$data.Label}</p>").toUtf8());
  QStringList E;
  ASSERT_TRUE(FRenderer.CompileFile(Path, E)) << E.join('\n').toStdString();
  EXPECT_EQ(FRenderer.Execute(), QString("<p>Gebrauchtwagen für BMW 320d</p>"));

  // Same again from the cache, then a rewritten file (another size and time).
  ASSERT_TRUE(FRenderer.CompileFile(Path, E));
  EXPECT_EQ(FRenderer.Execute(), QString("<p>Gebrauchtwagen für BMW 320d</p>"));
  WriteTestFile(Path, "{$data.Doors} Türen");
  // The tests write faster than file times may advance, so the time is moved on by hand to make
  // the rewrite visible to the cache.
  Touch(Path, 5);
  ASSERT_TRUE(FRenderer.CompileFile(Path, E));
  EXPECT_EQ(FRenderer.Execute(), QString("5 Türen"));

  // A broken file reports its errors every time, also from the cache.
  WriteTestFile(Path, "x\n{/foreach}");
  // Ten seconds, not five, so that the time also differs from the one set for the previous
  // version.
  Touch(Path, 10);
  // The first pass compiles the broken file and the second finds it unchanged. Each pass starts
  // with an empty list, so messages from the first cannot make the second succeed.
  for (int I = 0; I < 2; ++I) {
    QStringList Errs;
    EXPECT_FALSE(FRenderer.CompileFile(Path, Errs));
    EXPECT_EQ(Errs, QStringList({"Line 2: unexpected {/foreach}"}));
    EXPECT_EQ(FRenderer.Execute(), "");
  }
}

TEST_F(TemplateRenderer, AFileThatCannotBeReadThrows) {
  QStringList E;
  // A file that cannot be opened raises an exception, unlike a template error, which comes back in
  // the list with a false result.
  EXPECT_THROW(FRenderer.CompileFile(HomePath("missing.html"), E), EFOpenError);
  // A cached file that disappeared is not served from the cache.
  const QString Path = HomePath("gone.html");
  WriteTestFile(Path, "x");
  // This successful compile puts the file into the cache, which the check after its removal needs.
  ASSERT_TRUE(FRenderer.CompileFile(Path, E));
  ASSERT_TRUE(QFile::remove(Path));
  EXPECT_THROW(FRenderer.CompileFile(Path, E), EFOpenError);
  // The exception also leaves nothing to execute: the page "x" compiled before is gone.
  EXPECT_EQ(FRenderer.Execute(), "");
}

TEST_F(TemplateRenderer, EscapingAndAsciiCaseFolding) {
  EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  // Characters outside ASCII stay as they are and do not become entities.
  EXPECT_EQ(HtmlEscape(QString("Ä € plain")), QString("Ä € plain"));
  EXPECT_EQ(AsciiLower(QString("CarLabel ÄÖ")), QString("carlabel ÄÖ"));
  EXPECT_TRUE(SameAsciiText("CarLabel", "cARLABEL"));
  // A common beginning is not enough; the lengths have to match too.
  EXPECT_FALSE(SameAsciiText("CarLabel", "CarLabe"));
  // Only ASCII letters fold: the Kelvin sign is no "K", "Ä" no "ä".
  EXPECT_FALSE(SameAsciiText(QString::fromUtf16(u"\u212Ailometer"), "Kilometer"));
  EXPECT_FALSE(SameAsciiText(QString("Ä"), QString("ä")));
}

}  // namespace
