#pragma once

// Synthetic marketplace pages for the page-parser benchmarks and tests: HTML
// filler of a given size with the values a parser looks for placed where a
// case needs them. Deterministic: the same arguments give the same text.

#include <QString>

enum class TSyntheticPageKind {
  NumbersNearEnd,  // price, description and telephone number in the last kilobyte
  NoMatch,         // filler only: no pattern of the ad-page parsers matches
  ManyTelTexts,    // 1,000 "Tel.:</span>" spread over the page, no "</script>"
  ManyScriptIds,   // "Tel.:</span>" and a script addressing 20,000 spans "id0" to
                   // "id19999" by "$('#idN')", each span holding "1"
};
constexpr int SyntheticScriptIds = 20000;

// Mobile ad page: near the end a "h3" price span of 12.500 € and
// "Tel.: +49 (0)30 1234</span>".
QString SyntheticMobilePage(TSyntheticPageKind AKind, qsizetype ASize = qsizetype(1) << 20);
// AutoScout24 ad page: near the end the price "€ 12.500,-", a description
// "Gepflegt" and a call link to "+49301234".
QString SyntheticAutoscoutPage(TSyntheticPageKind AKind, qsizetype ASize = qsizetype(1) << 20);
// About ASize units of German text in which most words carry entities of
// the decoder's list (named and numeric), mixed with unknown ones.
QString SyntheticEntityText(qsizetype ASize);
