#pragma once

// The scraping rules for the ad pages of the marketplaces: one parser class
// per marketplace, each method running a fixed list of regular expressions
// over the page text and writing what it finds into an ad record. A value
// that the page does not yield leaves its field as it was.
//
// The parsers keep no state: one object serves any number of pages, and any
// thread may parse at any time (the re-reads and the re-check run them on
// worker threads). The patterns are constants compiled once, with JIT code,
// and shared. JIT code and the match limit of core/KTV.RegExpr keep every
// search of a hostile page short; a search that reaches the limit finds
// nothing (bench/PageParsersBench.cpp measures the worst cases, also without
// JIT code, where a search can read on from every start to the page's end).
//
// Every method takes the page text, the download request (never read;
// callers pass null) and the record. ParseMobileData and ParseAutoscoutData
// catch every exception, log it and answer False, keeping what they wrote
// before it; the other methods let exceptions through (FormatThousands'
// EConvertError among them). Prices are German number texts (0 when a text
// is no number); telephone numbers go through NormalizePhoneNumber's display
// form.

#include "services/marketplaces/KTV.Data.Parser.Text.h"
#include "engine/KTV.Threads.DataUpdate.h"

#include <QString>
#include <QStringList>

class TDataDownload;
class TDataEntry;
class TKFZDataEntry;

class TMobileParser : public TKTVParser {
public:
  // Price (cars only) and telephone numbers of an ad page; both patterns
  // case-insensitive. A number already in Entry.Telephone is not added again.
  bool ParseMobileData(const QString& Source, TDataDownload* Data, TDataEntry& Entry);
  // The whole car ad from a detail page of the older layout. DURL is the
  // page's address (its "&id=" gives IntID, "--" without). URL becomes the
  // "mobilesearch" service's detail address. Always True.
  bool ParseMobileDocumentOld(const QString& Source, TDataDownload* Data, TKFZDataEntry& Entry, const QString& DURL);
};

class TAutoscoutParser : public TKTVParser {
public:
  // Price, description and telephone numbers of an ad page. Telephone numbers
  // come from the first of three stages that finds any: the call links, the
  // "Tel.: </span>" texts, the "Tel.:</span>" texts (whose entries, when they
  // hold markup, give way to the number assembled from the page's
  // script-filled spans). The price pattern takes one thousands separator at
  // most: a million and more is not read.
  bool ParseAutoscoutData(const QString& Source, TDataDownload* Data, TDataEntry& Entry);
  // The whole ad from a print page: marketplace 2, IntID, the "autoscout"
  // service's print address, picture, title, price, address, place, numbers,
  // fax, VAT and price-basis flags, seller text and offeror. Always True.
  bool ParseAutoscoutDocument(const QString& Source, TDataDownload* Data, TDataEntry& Entry);

private:
  // The "Tel.:</span>" texts of a page and the second search for the first
  // of them (both parse methods).
  static void ReadTelTexts(const QString& APage, QStringList& ATelephone);
  // The number that the page's scripts put together from spans.
  static QString AssembleSpanNumber(const QString& APage);
};

class TWebMobil24Parser : public TKTVParser {
public:
  // The telephone number after the first "Tel.:"; it replaces the list's
  // text (line breaks in it make several entries). Always True.
  bool ParseWebMobil24Data(const QString& Source, TDataDownload* Data, TKFZDataEntry& Entry);
};

class TQuokaParser : public TKTVParser {
public:
  // The digits of the first "tel://+" link (any case), added as they are.
  // Always True.
  bool ParseQuokaData(const QString& Source, TDataDownload* Data, TDataEntry& Entry);
  // Changes nothing; True.
  bool ParseQuokaDocument(const QString& Source, TDataDownload* Data, TDataEntry& Entry);
};

class TFahrzeugverwaltungParser : public TKTVParser {
public:
  // The price after "Preis:". Always True.
  bool ParseFahrzeugverwaltungDocument(const QString& Source, TDataDownload* Data, TDataEntry& Entry);
};

// The re-check's parsers on the classes above.
class TPageParsers : public IPageParsers {
public:
  bool ParseMobileData(const QString& Source, TDataDownload* Data, TDataEntry& Entry) override;
  bool ParseAutoscoutDocument(const QString& Source, TDataDownload* Data, TDataEntry& Entry) override;
};
