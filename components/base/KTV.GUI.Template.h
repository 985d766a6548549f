#pragma once

// TTemplateRenderer: the small template engine the detail pages are written
// for. A template is HTML with tags in braces:
//
//   {$data.CarLabel}                 a variable of the namespace "data"
//   {if $data.Doors}…{elseif $data.ClimateType == 2}…{else}…{/if}
//   {foreach $data.Features as $f}<li>{$f}</li>{foreachelse}…{/foreach}
//   {* a comment, also over several lines *}
//   {literal}body { margin: 0 }{/literal}
//
// Every "{" opens a tag, which ends on the same line, so CSS and other
// braces belong inside {literal}.
// Conditions are one value (true: a non-empty text, a non-zero number, a
// non-empty list; "!" negates) or a comparison with "==" or "!=" of two
// values, each a variable, a quoted text ('…' or "…", "\" escapes the quote
// and itself) or a number. A number compared with a value that reads as a
// number compares by value, anything else compares the texts.
//
// Every value is HTML-escaped when it is written into the page, except the
// texts a namespace marks as trusted HTML; null writes nothing. Namespace and
// variable names compare case-insensitively over the ASCII letters only.
//
// A compiled template is an immutable tree: one renderer per rendering, any
// number of renderings on any threads at once. Compiling a file keeps the
// tree in a process-wide cache by path, modification time and size.

#include "core/KTV.Classes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A file that cannot be opened or read.
class EFOpenError : public Exception {
public:
  using Exception::Exception;
};

// One value a namespace hands to a template: null, a text (plain or trusted
// HTML), an integer, a float or a list of texts.
class TTemplateValue {
public:
  enum TKind { tvNull, tvText, tvInteger, tvFloat, tvList };

  TTemplateValue() = default;  // null
  static TTemplateValue Text(QString AText);
  // A text written into the page as it is. Only for texts the program itself
  // wrote, never for anything that came from outside.
  static TTemplateValue TrustedHtml(QString AHtml);
  static TTemplateValue Integer(qint64 AValue);
  static TTemplateValue Float(double AValue);
  static TTemplateValue List(QStringList AItems);

  TKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == tvNull; }
  bool IsTrustedHtml() const { return FTrusted; }
  const QString& TextValue() const { return FText; }   // tvText
  qint64 IntegerValue() const { return FInteger; }     // tvInteger
  double FloatValue() const { return FFloat; }         // tvFloat
  const QStringList& ListValue() const { return FList; }  // tvList

  // The text written into the page (before escaping): texts as they are,
  // integers in decimal, floats by FloatToStr in DefaultFormatSettings(),
  // lists joined by ", ", null "".
  QString AsText() const;
  // Truthiness in conditions: non-empty text, non-zero number, non-empty list.
  bool IsTrue() const;

  // Same kind, same value, same trust (for tests and the value cache).
  bool operator==(const TTemplateValue& AOther) const;

private:
  TKind FKind = tvNull;
  bool FTrusted = false;
  QString FText;
  qint64 FInteger = 0;
  double FFloat = 0;
  QStringList FList;
};

// Where a template's "$<name>.<variable>" values come from.
class ITemplateNamespace {
public:
  virtual ~ITemplateNamespace() = default;

  // The name in the templates ("data").
  virtual QString GetName() const = 0;
  // Whether the namespace takes an index; the renderer always asks for index 0.
  virtual bool IsIndexSupported() const = 0;
  // True: a rendering may ask for each name once and keep the value.
  virtual bool UseCache() const = 0;
  virtual void GetIndexProperties(int& AMin, int& AMax) const = 0;
  // The value of AVarName (as written in the template); null when unknown.
  virtual TTemplateValue GetVariable(int AIndex, const QString& AVarName) = 0;
};

class TCompiledTemplate;

class TTemplateRenderer {
public:
  TTemplateRenderer();
  ~TTemplateRenderer();
  TTemplateRenderer(const TTemplateRenderer&) = delete;
  TTemplateRenderer& operator=(const TTemplateRenderer&) = delete;

  // Takes the namespace over. A namespace of the same name (ASCII case
  // ignored) is replaced. A variable of a namespace nobody registered is null.
  void AddNamespace(std::unique_ptr<ITemplateNamespace> ANamespace);

  // Compiles ASource. True on success; false with AErrors holding one line
  // per error, "Line <n>: <message>", lines counted from 1.
  bool Compile(const QString& ASource, QStringList& AErrors);
  // Compiles the UTF-8 file APath (a leading byte-order mark is skipped),
  // through the cache. Throws EFOpenError when the file cannot be read.
  bool CompileFile(const QString& APath, QStringList& AErrors);

  // The output of the last template compiled without errors; "" when there is none.
  QString Execute();

  // Forgets every cached file (tests).
  static void ClearCache();

private:
  std::shared_ptr<const TCompiledTemplate> FTemplate;
  std::vector<std::unique_ptr<ITemplateNamespace>> FNamespaces;
};

// "&", "<", ">", '"' and "'" as entities.
QString HtmlEscape(const QString& AText);
// AText with the ASCII capitals A-Z lowered; every other character stays.
QString AsciiLower(const QString& AText);
// Equal when the texts differ at most in the case of ASCII letters.
bool SameAsciiText(const QString& A, const QString& B);
