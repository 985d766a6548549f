#include "SyntheticPages.h"

using namespace Qt::StringLiterals;

namespace {

// One row of an ad page's data table: tags, a "<span class="h…" that is not
// the price, capital T's and digits, as real pages have them.
const QString FillerRow =
    u"<div class=\"row\"><span class=\"h2 label\">Technische Daten</span>"
    u"<span class=\"value\">125.000 km, 110 kW</span></div>\n"_s;

// AInsert placed ACount times at even distances in ASize units of filler,
// followed by ATail; the whole is ASize units long (ATail kept whole).
QString Page(qsizetype ASize, const QString& AInsert, int ACount, const QString& ATail) {
  QString Result;
  Result.reserve(ASize + FillerRow.size());
  const qsizetype Body = qMax<qsizetype>(0, ASize - ATail.size() - 1024);
  const qsizetype Stride = ACount > 0 ? Body / ACount : Body + 1;
  qsizetype NextInsert = ACount > 0 ? Stride / 2 : Body + 1;
  while (Result.size() < Body) {
    if (Result.size() >= NextInsert) {
      Result += AInsert;
      NextInsert += Stride;
    }
    Result += FillerRow;
  }
  Result += ATail;
  while (Result.size() < ASize) Result += FillerRow;
  Result.truncate(ASize);
  return Result;
}

QString ScriptIdsPage(qsizetype ASize) {
  QString Tail = u"<span>Tel.:</span><script>"_s;
  for (int I = 0; I < SyntheticScriptIds; ++I) Tail += u"$('#id%1');"_s.arg(I);
  Tail += u"</script>"_s;
  for (int I = 0; I < SyntheticScriptIds; ++I) Tail += u"<span id='id%1'>1</span>"_s.arg(I);
  return Page(ASize, QString(), 0, Tail);
}

// A page of AKind; ANumbersTail holds what a page with numbers near its end ends with.
QString SyntheticPage(TSyntheticPageKind AKind, qsizetype ASize, const QString& ANumbersTail) {
  switch (AKind) {
    case TSyntheticPageKind::NumbersNearEnd:
      return Page(ASize, QString(), 0, ANumbersTail);
    case TSyntheticPageKind::NoMatch:
      return Page(ASize, QString(), 0, QString());
    case TSyntheticPageKind::ManyTelTexts:
      return Page(ASize, u"<span>Tel.:</span>"_s, 1000, QString());
    case TSyntheticPageKind::ManyScriptIds:
      return ScriptIdsPage(ASize);
  }
  return QString();
}

}  // namespace

QString SyntheticMobilePage(TSyntheticPageKind AKind, qsizetype ASize) {
  return SyntheticPage(AKind, ASize,
                       u"<span class=\"h3 price\">12.500 €</span><p>Anbieter Tel.: +49 (0)30 1234</span></p>"_s);
}

QString SyntheticAutoscoutPage(TSyntheticPageKind AKind, qsizetype ASize) {
  return SyntheticPage(AKind, ASize,
                       u"<span class=\"price\">€ 12.500,-</span><div data-type=\"description\">Gepflegt</div>"
                       u"<span>T</span><a href=\"tel:+49301234\" data-type=\"callLink\">anrufen</a>"_s);
}

QString SyntheticEntityText(qsizetype ASize) {
  const QString Words =
      u"Stra&szlig;e&nbsp;5 &amp; Gr&ouml;&szlig;e &euro;&#128; &#252;ber &Auml;rger "
      u"&quot;Caf&eacute;&quot; &lt;b&gt; &thorn;&#x41; &amp;lt; "_s;
  QString Result;
  Result.reserve(ASize + Words.size());
  while (Result.size() < ASize) Result += Words;
  return Result;
}
