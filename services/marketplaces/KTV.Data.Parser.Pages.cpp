/*
 * Reads prices, telephone numbers and vehicle details out of the HTML of car ad portals. A value
 * usually goes from the validated page through a search, tag stripping and label removal to a
 * converter such as GermanPrice or NormalizePhoneNumber, and then into the record. Fixed patterns
 * are function-local statics compiled on first use; the two picture patterns are built per call
 * because they contain a configured host. Order matters where a step reads what an earlier one
 * wrote: IntID goes into the URL, and the length of Postalcode decides where City begins.
 */
#include "services/marketplaces/KTV.Data.Parser.Pages.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.RegExpr.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"
#include "core/StrUtilsEx.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace KTV::PageText;

namespace {

// The comparison is exact, so callers normalize a number first; otherwise two spellings of one
// number would both stay. The list keeps the order of first appearance.
void AddIfNew(QStringList& AList, const QString& AText) {
  if (!AList.contains(AText)) AList.append(AText);
}

// Callers take the thousands dot out beforehand and assign the result directly, so a price that
// matched but cannot be converted overwrites an earlier Costs with 0.
double GermanPrice(const QString& AText) { return StrToFloatDef(AText, 0, GermanFormatSettings); }

// The state of the search lives in the local TRegExpr, while the shared pattern is const. That is
// what lets several threads use one static pattern.
bool Matches(const std::shared_ptr<const TRegExprPattern>& APattern, const QString& AText) {
  TRegExpr R(APattern);
  return R.Exec(AText);
}

// The host of a configured service origin, escaped for a pattern.
QString PatternHost(const QString& AServiceName) {
  QString Host;
  int Port = 0;
  // A setting that cannot be split is used whole as the host text, so the caller still gets a
  // usable pattern.
  if (!TServiceConfig::SplitOrigin(TServiceConfig::Service(AServiceName), Host, Port, 443))
    Host = TServiceConfig::Service(AServiceName);
  // Unescaped, a dot in the host would match any character, and "a.de" would also accept "axde".
  return QRegularExpression::escape(Host);
}

// The price of an AutoScout24 page: "€", a blank and a number with one
// thousands separator at most, then ",-".
void ReadAutoscoutPrice(const QString& APage, TDataEntry& AEntry) {
  // ">€ 12.500,-" is cut to "12.500,-", then "12.500", then "12500", and Costs becomes 12500. The
  // leading digits and the dot are optional, so ">€ 900,-" matches as well.
  static const auto Price = CompileConstant(uR"(>€\s[0-9]{0,3}\.{0,}[0-9]{1,3},-)"_s);
  TRegExpr R(Price);
  if (!R.Exec(APage)) return;
  QString S = R.Match(0);
  S = S.mid(S.indexOf(u' ') + 1);  // after the first blank; the whole text without one
  S.chop(2);                       // ",-"
  S = ReplaceFirst(Trim(S), u"."_s, QString());
  AEntry.Costs = GermanPrice(S);
}

}  // namespace

// ---------------------------------------------------------------------------
// TMobileParser

bool TMobileParser::ParseMobileData(const QString& Source, TDataDownload* /*Data*/, TDataEntry& Entry) {
  try {
    const QString Page = ValidatedPage(Source);
    // The cast only tests the runtime type; Costs itself is written through the base reference.
    if (dynamic_cast<TKFZDataEntry*>(&Entry)) {
      // Group 1 takes at least two digits with at most one dot between them: "12.500" is captured
      // and becomes 12500 once the dot is removed.
      static const auto Price = CompileConstant(uR"(<span class="h3.*?">(\d+\.?\d+)[\s€]?)"_s, true);
      TRegExpr R(Price);
      if (R.Exec(Page)) Entry.Costs = GermanPrice(ReplaceAll(StripHTMLTags(R.Match(1)), u"."_s, QString()));
    }
    // The group admits digits, dots, plus signs, brackets and white space, and the closing span
    // must follow it directly.
    static const auto Tel = CompileConstant(uR"(Tel.:\s([\.+\d\s()]+)<\/span>)"_s, true);
    TRegExpr R(Tel);
    if (R.Exec(Page)) {
      // Exec has already found the first match, so the loop tests at its end and ExecNext moves on
      // from there.
      do {
        QString S = RemoveAll(StripHTMLTags(R.Match(1)), {u"\n"_s, u"\r"_s});
        S = Trim(ReplaceFirst(S, u"&nbsp;"_s, QString()));
        AddIfNew(Entry.Telephone, NormalizePhoneNumber(S, true));
      } while (R.ExecNext());
    }
    // True means that the page was worked through without an exception, not that a price or number
    // was found.
    return true;
  } catch (...) {
    CodeSite.SendException(u"Reading a Mobile ad page"_s);
    return false;
  }
}

// The fields are read one after another, each with its own pattern, and R is replaced by a new
// object every time. Nothing is caught here, so an exception leaves the fields read before it
// filled and the later ones untouched.
bool TMobileParser::ParseMobileDocumentOld(const QString& Source, TDataDownload* /*Data*/, TKFZDataEntry& Entry,
                                           const QString& DURL) {
  const QString Page = ValidatedPage(Source);
  Entry.Marketplace = mpMobile;

  // The id has to follow an ampersand: "?x=1&id=12345" gives "12345", while an address with
  // "?id=12345" alone gives "--".
  static const auto IdParam = CompileConstant(uR"(&id=[0-9]+)"_s);
  static const auto Digits = CompileConstant(uR"([0-9]+)"_s);
  TRegExpr R(IdParam);
  if (R.Exec(ValidatedPage(DURL))) {
    TRegExpr D(Digits);
    Entry.IntID = D.Exec(R.Match(0)) ? D.Match(0) : u"-"_s;
  } else {
    Entry.IntID = u"--"_s;
  }

  const QString Origin = TServiceConfig::Service(u"mobilesearch"_s);
  // Needs IntID from the step above. The address is built even without an id and then ends in
  // "?id=--".
  Entry.SetURL(Origin + u"/fahrzeuge/details.html?id="_s + Entry.IntID);

  // The first picture: an image named "pic_01" on one of the numbered
  // picture servers of the service's host.
  TRegExpr Picture(uR"(<img\s[^>]*?name="pic_01"[^>]*?src="(https?://[a-z]+[0-9]+\.)"_s +
                   PatternHost(u"mobilesearch"_s) + uR"(/[^"'<>\s]*?[0-9]\.JPG))"_s);
  // Group 1 is the address without the surrounding tag. The pattern wants name ahead of src, and
  // [^>] keeps both inside the same tag.
  if (Picture.Exec(Page)) Entry.PicURL = Picture.Match(1);

  // The moment of parsing, not a date from the page.
  Entry.Date = Now();

  static const auto Title = CompileConstant(uR"(<div class="priceBlockHeadLine1">(.*?)</h1>)"_s);
  R = TRegExpr(Title);
  if (R.Exec(Page)) {
    // Tags are stripped before entities are decoded. In the other order a title with "&lt;neu&gt;"
    // would turn into "<neu>" and be deleted as a tag.
    const QString S = DecodeHTMLEntities(Trim(StripHTMLTags(R.Match(0))));
    Entry.CarLabel = RemoveAll(ReplaceFirst(S, u"—"_s, QString()), {u"\n"_s, u"\r"_s, u"\t"_s});
  }

  static const auto Price = CompileConstant(uR"(<span class="orange-normal">(.*?)EUR</span>)"_s);
  R = TRegExpr(Price);
  if (R.Exec(Page)) {
    // "12.500,00&nbsp;EUR" loses the currency, the entity and then every dot, which leaves
    // "12500,00" and a price of 12500. The decimal comma must stay for the German conversion.
    QString S = ReplaceFirst(StripHTMLTags(R.Match(0)), u"EUR"_s, QString());
    S = ReplaceFirst(S, u"&nbsp;"_s, QString());
    Entry.Costs = GermanPrice(Trim(RemoveAll(S, {u"."_s, u"\n"_s, u"\r"_s, u"\t"_s})));
  }

  static const auto Mileage = CompileConstant(uR"(<strong>[\.,0-9]+&nbsp;km)"_s);
  R = TRegExpr(Mileage);
  if (R.Exec(Page)) {
    // Dots and commas both count as thousands separators here: "125.000&nbsp;km" becomes "125000",
    // which FormatThousands then groups anew.
    const QString S = Trim(RemoveAll(StripHTMLTags(R.Match(0)), {u","_s, u"."_s, u"&nbsp;km"_s}));
    Entry.Kilometer = FormatThousands(S) + u" km"_s;
  }

  static const auto FirstRegistration = CompileConstant(uR"(<strong>[0-9]+/[0-9]{4,4})"_s);
  R = TRegExpr(FirstRegistration);
  if (R.Exec(Page)) Entry.ConstructionYear = ReplaceAll(StripHTMLTags(R.Match(0)), u","_s, QString());
  // The test sees the record's earlier value too: a year that was already there survives a page
  // without one, and only an empty field becomes "Neuwagen".
  if (Entry.ConstructionYear.isEmpty()) Entry.ConstructionYear = u"Neuwagen"_s;

  // "(i)*" is a group matching the letter i, not a flag; "Gas (LPG und CNG)"
  // holds a group as well. The page texts are matched with them as they are.
  static const auto Fuel = CompileConstant(
      uR"((i)*(beliebig|Benzin|Diesel|Gas (LPG und CNG)|- nur Autogas (LPG)|- nur Erdgas (CNG)|Elektro|Hybrid (Benzin/Elektro)|Wasserstoff|andere))"_s);
  R = TRegExpr(Fuel);
  // The first fuel word in page order wins, wherever on the page it stands; the order of the
  // alternatives matters only at the same position.
  if (R.Exec(Page)) Entry.Fuel = R.Match(0);

  // Only the kW number is kept. From "110 kW / 150 PS" the first digits, "110", are taken, and the
  // PS figure in brackets is computed by KWToPS instead of being copied from the page.
  static const auto Power = CompileConstant(uR"([0-9]{2,}\s(kW)\s/(.*?)\s[0-9]{2,}\sPS)"_s);
  R = TRegExpr(Power);
  if (R.Exec(Page)) {
    Entry.Power = Trim(RemoveAll(R.Match(0), {u"\n"_s, u"\r"_s, u"\t"_s}));
    static const auto Number = CompileConstant(uR"([\d]+)"_s);
    TRegExpr N(Number);
    if (N.Exec(Entry.Power)) Entry.Power = N.Match(0) + u" ("_s + KWToPS(N.Match(0)) + u" PS)"_s;
  }

  // The search respects case, so "Automatik" does not match inside "Halbautomatik", which is found
  // through its own alternative.
  static const auto Gear = CompileConstant(uR"((i)*(Automatik|Schaltgetriebe|Halbautomatik))"_s);
  R = TRegExpr(Gear);
  if (R.Exec(Page)) Entry.Gear = R.Match(0);

  // Any case, and within one line.
  static const auto Colour = CompileConstant(
      uR"(<strong>((i)beige|blau|braun|gelb|gold|grau|gr&#252;n|orange|rot|schwarz|silber|violett|wei&#223;|weiss|gruen|pink)</strong>)"_s,
      true, false);
  R = TRegExpr(Colour);
  if (R.Exec(Page)) {
    // Decoding has to come before capitalizing: "gr&#252;n" becomes "grün" and then "Grün".
    const QString S = DecodeHTMLEntities(ReplaceAll(StripHTMLTags(R.Match(0)), u","_s, QString()));
    Entry.Color = ReplaceAll(CapitalizeWords(S), u"&"_s, QString());
  }

  // The match ends with the first comma after the opening div, and that comma is removed below:
  // "Limousine, Gebrauchtfahrzeug" gives "Limousine".
  static const auto Body = CompileConstant(uR"(<div class="firstLine">(.*?),)"_s);
  R = TRegExpr(Body);
  if (R.Exec(Page)) {
    const QString S = DecodeHTMLEntities(StripHTMLTags(R.Match(0)));
    Entry.Build = ReplaceFirst(Trim(RemoveAll(S, {u"\n"_s, u"\r"_s, u"\t"_s})), u","_s, QString());
  }

  static const auto Place = CompileConstant(uR"([0-9]{5}\s{1,}(.*?)<br />)"_s);
  R = TRegExpr(Place);
  if (R.Exec(Page)) {
    const QString City = StripHTMLTags(R.Match(0));
    static const auto PostalCode = CompileConstant(uR"([0-9]{5})"_s);
    TRegExpr P(PostalCode);
    // For "80331 München" this stores "D-80331", seven characters long. City then starts at index
    // 6, which skips the five digits and the blank and leaves "München".
    if (P.Exec(City)) Entry.Postalcode = u"D-"_s + P.Match(0);
    // From the 1-based position equal to the length of the postal code: the
    // code carries "D-", the text does not, so this is past the digits.
    Entry.City = DecodeHTMLEntities(Trim(City.mid(qMax<qsizetype>(0, Entry.Postalcode.size() - 1))));
  }

  static const auto Equipment = CompileConstant(uR"(<strong>Ausstattung: </strong> <br />(.*?)</p>)"_s);
  // Stays empty when the page has no equipment paragraph. The flags searched in it then become
  // False, as the loop below assigns every flag and does not keep earlier values.
  QString EquipmentText;
  R = TRegExpr(Equipment);
  if (R.Exec(Page))
    EquipmentText = FastStringReplace(RemoveLineBreaks(StripHTMLTags(R.Match(0)), false), u"Ausstattung: "_s, QString(),
                                      rfReplaceAll | rfIgnoreCase);
  // One row of the flag table: what to look for, which member receives the answer, and whether to
  // search the whole page or only the equipment text. The member pointer lets a single loop fill
  // all the flags.
  struct TFlag {
    const char16_t* Pattern;
    bool TKFZDataEntry::*Flag;
    bool WholePage;
  };
  // Each text is a regular expression, so one row can hold alternatives. The blanks before VP and
  // VHP belong to the pattern; "MVP" therefore does not set IsVB.
  static const TFlag Flags[] = {
      {u"Klima", &TKFZDataEntry::HasAirCondition, true},
      {u"Navigationssystem", &TKFZDataEntry::HasNavigation, false},
      {u"Lederausstattung", &TKFZDataEntry::HasLeather, false},
      {u"Xenonscheinwerfer", &TKFZDataEntry::HasXenon, false},
      {u"Einparkhilfe", &TKFZDataEntry::HasEPC, false},
      {u"Schiebedach", &TKFZDataEntry::HasSunroof, false},
      {u"Leichtmetallfelgen", &TKFZDataEntry::HasAluminiumWheels, false},
      {u"Allradantrieb", &TKFZDataEntry::HasAllWheel, false},
      {u"Beschädigtes", &TKFZDataEntry::IsCrashCar, false},
      {u"Fensterheber", &TKFZDataEntry::HasElectricWindowLift, false},
      {u"Stabilitätskontrolle", &TKFZDataEntry::HasESP, false},
      {u"ABS", &TKFZDataEntry::HasABS, false},
      {u"ausweisbar", &TKFZDataEntry::IsMwSt, true},
      {u"(Verhandlungsbasis| VP| VHP)", &TKFZDataEntry::IsVB, true},
  };
  // Built once, in table order. The loop below uses one index for both lists, so FlagPatterns[I]
  // must belong to Flags[I].
  static const auto FlagPatterns = [] {
    std::vector<std::shared_ptr<const TRegExprPattern>> Result;
    for (const TFlag& F : Flags) Result.push_back(CompileConstant(QString::fromUtf16(F.Pattern)));
    return Result;
  }();
  for (size_t I = 0; I < std::size(Flags); ++I)
    Entry.*(Flags[I].Flag) = Matches(FlagPatterns[I], Flags[I].WholePage ? Page : EquipmentText);

  static const auto Private = CompileConstant(u"Privatanbieter"_s);
  // Dealer is the default: a page without the word counts as a dealer's ad.
  Entry.Offeror = Matches(Private, Page) ? ofPrivate : ofDealer;
  return true;
}

// ---------------------------------------------------------------------------
// TAutoscoutParser

// The "Tel.:</span>" texts of an AutoScout24 page, appended without a
// duplicate test. A second search from the start of the page then takes the
// first of them once more, cleaned a little differently (only "Tel.: " with
// its blank removed, not trimmed); its text is added only when the list does
// not hold it yet, so the first number does not end up twice.
void TAutoscoutParser::ReadTelTexts(const QString& APage, QStringList& ATelephone) {
  static const auto TelText = CompileConstant(uR"((?i)Tel.:</span>(.*?)<)"_s);
  TRegExpr R(TelText);
  if (R.Exec(APage)) {
    do {
      QString S = RemoveAll(StripHTMLTags(R.Match(0)), {u"Tel.:"_s, u"\t"_s, u"\n"_s, u"\r"_s});
      // Label words that can stand in front of the digits; the first occurrence of each is taken
      // out before the number is normalized.
      S = ReplaceFirst(S, u"Vorwahl"_s, QString());
      S = ReplaceFirst(S, u"Telefonnummer"_s, QString());
      ATelephone.append(NormalizePhoneNumber(Trim(S), true));
    } while (R.ExecNext());
  }
  if (R.Exec(APage)) {
    const QString S = RemoveAll(StripHTMLTags(R.Match(0)), {u"Tel.: "_s, u"\t"_s, u"\n"_s, u"\r"_s});
    AddIfNew(ATelephone, NormalizePhoneNumber(S, true));
  }
}

// The number that the page's scripts write into spans: the texts of the
// spans of the collected script ids, in their order.
QString TAutoscoutParser::AssembleSpanNumber(const QString& APage) {
  QStringList Ids;
  CollectScriptIds(APage, Ids);
  // The pieces are joined before normalizing, so that digits split over spans, such as "4" and "9
  // 0", are treated as one text. An id without a span contributes an empty text.
  return NormalizePhoneNumber(GetSpanTexts(APage, Ids).join(QString()), true);
}

bool TAutoscoutParser::ParseAutoscoutData(const QString& Source, TDataDownload* /*Data*/, TDataEntry& Entry) {
  try {
    const QString Page = ValidatedPage(Source);
    ReadAutoscoutPrice(Page, Entry);

    static const auto Description = CompileConstant(uR"(<div\sdata-type="description">(.*?)</div>)"_s);
    TRegExpr R(Description);
    // Group 1 leaves out the outer div. It ends at the first closing div, so a nested div would
    // end the description early.
    if (R.Exec(Page)) Entry.Description = StripHTMLTags(R.Match(1));

    // The call links.
    bool Found = false;
    // The raw string needs its own delimiter, because the pattern contains a closing bracket
    // followed by a quote, which would otherwise end the literal.
    static const auto CallLink = CompileConstant(uR"~(T</span><a\shref="tel:(\+\d+)"\sdata-type="callLink">)~"_s);
    R = TRegExpr(CallLink);
    if (R.Exec(Page)) {
      do AddIfNew(Entry.Telephone, NormalizePhoneNumber(Trim(R.Match(1)), true));
      while (R.ExecNext());
      // Set by the match, not by an added number. A page whose numbers the entry already holds
      // must not fall through to the later stages.
      Found = true;
    }

    // The "Tel.: </span>" texts.
    if (!Found) {
      static const auto TelSpan = CompileConstant(uR"(Tel.:\s</span>(.*?)</span>)"_s);
      R = TRegExpr(TelSpan);
      if (R.Exec(Page)) {
        do {
          // "Tel.: </span>030 123</span>" is stripped to "Tel.: 030 123" and ends up as "030123".
          const QString S = RemoveAll(StripHTMLTags(R.Match(0)), {u"Tel.: "_s, u"\t"_s, u"\n"_s, u"\r"_s});
          AddIfNew(Entry.Telephone, NormalizePhoneNumber(Trim(S), true));
        } while (R.ExecNext());
        Found = true;
      }
    }

    // The "Tel.:</span>" texts; when they hold markup (script text), the
    // number that the scripts put together from spans replaces them.
    if (!Found) {
      ReadTelTexts(Page, Entry.Telephone);
      // One "<" in any entry is enough to give up the whole list.
      const bool HoldsMarkup = std::any_of(Entry.Telephone.cbegin(), Entry.Telephone.cend(),
                                           [](const QString& S) { return Contains(S, u"<"_s); });
      if (HoldsMarkup) {
        // The list is emptied completely, including entries from before this call, and stays empty
        // if the script pattern finds nothing.
        Entry.Telephone.clear();
        static const auto Script = CompileConstant(uR"((?i)Tel.:</span>(.*?)</script>)"_s);
        R = TRegExpr(Script);
        if (R.Exec(Page)) {
          // The number depends on the page alone, so it is assembled at the first match and
          // reused. It is still appended once per match: three script blocks give three equal
          // entries.
          std::optional<QString> Number;
          do {
            if (!Number) Number = AssembleSpanNumber(Page);
            Entry.Telephone.append(*Number);
          } while (R.ExecNext());
        }
      }
    }
    return true;
  } catch (...) {
    CodeSite.SendException(u"Reading an AutoScout24 ad page"_s);
    return false;
  }
}

bool TAutoscoutParser::ParseAutoscoutDocument(const QString& Source, TDataDownload* /*Data*/, TDataEntry& Entry) {
  const QString Page = ValidatedPage(Source);
  Entry.Marketplace = mpAutoScout24;

  // The first unquoted id on the page counts. An attribute such as id="top" does not match,
  // because a quote follows the equals sign; "id=abc123" gives "abc123".
  static const auto Id = CompileConstant(uR"(id=[a-zA-Z0-9]+)"_s);
  TRegExpr R(Id);
  if (R.Exec(Page)) Entry.IntID = R.Match(0).mid(3);

  // Without a match above, the address is built with the IntID that the record already had.
  Entry.SetURL(TServiceConfig::Service(u"autoscout"_s) + u"/PrintViewArticles.aspx?id="_s + Entry.IntID);

  // The first picture on one of the numbered picture servers of the host.
  TRegExpr Picture(uR"(https?://[a-z]+[0-9]+\.)"_s + PatternHost(u"autoscout"_s) + uR"(/images/[^"'<>\s]*?\.jpg)"_s);
  if (Picture.Exec(Page)) Entry.PicURL = Picture.Match(0);

  static const auto AnyDate = CompileConstant(uR"([0-9]{2}.[0-9]{2}.[0-9]{4})"_s);
  // The date on the page serves only as a sign; the field gets the current time. The dots in the
  // pattern accept any separator character.
  if (Matches(AnyDate, Page)) Entry.Date = Now();

  static const auto Title = CompileConstant(
      uR"(<div\sid="ctl00_bodyContent_articleCaption_lblHead"\sclass="detail-head">(.*?)</?/div+[^>]*>)"_s);
  R = TRegExpr(Title);
  if (R.Exec(Page)) Entry.CarLabel = DecodeHTMLEntities(Trim(RemoveLFCR(StripHTMLTags(R.Match(0)))));

  ReadAutoscoutPrice(Page, Entry);

  static const auto Mileage = CompileConstant(uR"(</?span[^>]*>[0-9]{0,}\.{0,}[0-9]+\s[km]+</?span[^>]*>)"_s);
  // The mileage is not stored. Its presence only decides whether the address is read.
  if (Matches(Mileage, Page)) {
    static const auto Address = CompileConstant(
        uR"(<div\sid="ctl00_bodyContent_customerInfo_(dealer|private)CustomerInfo_contactAddressPanel"(.*?)>(.*?)</div>)"_s);
    R = TRegExpr(Address);
    if (R.Exec(Page)) {
      // Cuts out the postal line written with a blank after the D. CleanAddressText removes only
      // the form with a hyphen, so this has to happen before it.
      static const auto PostalLine = CompileConstant(uR"([D](&nbsp;| )[0-9]{5}(.*?)</b>)"_s);
      Entry.Address = CleanAddressText(PostalLine->Replace(R.Match(0), QString(), true, false));
    }
  }

  static const auto Place = CompileConstant(uR"([D]&nbsp;[0-9]{5}\s{1,}(.*?)<)"_s);
  R = TRegExpr(Place);
  if (R.Exec(Page)) {
    // "D&nbsp;80331 München<" becomes "D-80331 München<". The chop then removes the "<" that ended
    // the match, which tag stripping leaves because no letter follows it.
    QString City = ReplaceFirst(StripHTMLTags(R.Match(0)), u"&nbsp;"_s, u"-"_s);
    City.chop(1);
    City = Trim(City);
    static const auto PostalCode = CompileConstant(uR"([D]-[0-9]{5})"_s);
    TRegExpr P(PostalCode);
    if (P.Exec(City)) {
      Entry.Postalcode = Trim(P.Match(0));
      // MatchPos counts from 1. With "D-80331 München" the position is 1 and the length 7, so the
      // city starts at index 7, and its leading blank is trimmed below.
      City = City.mid(P.MatchPos(0) - 1 + P.MatchLen(0));
    }
    Entry.City = CapitalizeWords(DecodeHTMLEntities(Trim(City)));
  }

  ReadTelTexts(Page, Entry.Telephone);

  static const auto Fax = CompileConstant(uR"(Fax:</b>(.*?)<)"_s);
  R = TRegExpr(Fax);
  if (R.Exec(Page))
    Entry.Fax = NormalizePhoneNumber(ReplaceAll(StripHTMLTags(R.Match(0)), u"Fax: "_s, QString()), true);

  static const auto EquipmentSpan =
      CompileConstant(uR"(Fahrzeugausstattung:(.*?)</?span+[^>]*>(.*?)</?/span+[^>]*>)"_s);
  static const auto EquipmentList = CompileConstant(uR"(Fahrzeugausstattung:(.*?)<div\sclass="equi-list-glossar">)"_s);
  // The equipment section only opens the gate; the words themselves are searched on the whole
  // page. Without a section both flags keep their earlier values, with one both are assigned,
  // False included.
  if (Matches(EquipmentSpan, Page) || Matches(EquipmentList, Page)) {
    // The dots are pattern dots. The first form wants any character and a blank between the words,
    // the second exactly one character, so "Mwst ausweisbar" passes too.
    static const auto VatSpaced = CompileConstant(u"Mwst. ausweisbar"_s);
    static const auto Vat = CompileConstant(u"Mwst.ausweisbar"_s);
    static const auto Basis = CompileConstant(u"(VB|Verhandlungsbasis| VP| VHP)"_s);
    Entry.IsMwSt = Matches(VatSpaced, Page) || Matches(Vat, Page);
    Entry.IsVB = Matches(Basis, Page);
  }

  static const auto SellerSpan = CompileConstant(uR"(Anbieters:(.*?)</?span+[^>]*>(.*?)</?/span+[^>]*>)"_s);
  static const auto SellerDiv = CompileConstant(uR"(Anbieter:(.*?)</?div+[^>]*>(.*?)</?/div+[^>]*>)"_s);
  // This choice must govern both the pattern and the label removed below: "Anbieter:" does not
  // occur in "Anbieters:", so the wrong label would stay in the description.
  const bool BySpan = Matches(SellerSpan, Page);
  R = TRegExpr(BySpan ? SellerSpan : SellerDiv);
  if (R.Exec(Page)) {
    QString S = RemoveLFCR(StripHTMLTags(R.Match(0)));
    S = FastStringReplace(S, BySpan ? u"Anbieters:"_s : u"Anbieter:"_s, QString(), rfReplaceAll | rfIgnoreCase);
    // Entities are decoded first, because RemoveQuotes also deletes semicolons and "&auml;" could
    // no longer be recognized without its own.
    Entry.Description = RemoveQuotes(RemoveAll(DecodeHTMLEntities(S), {u"\t"_s, u"\r\n"_s}));
  }

  static const auto Private = CompileConstant(u"Info_private"_s);
  Entry.Offeror = Matches(Private, Page) ? ofPrivate : ofDealer;
  return true;
}

// ---------------------------------------------------------------------------
// TWebMobil24Parser, TQuokaParser, TFahrzeugverwaltungParser

bool TWebMobil24Parser::ParseWebMobil24Data(const QString& Source, TDataDownload* /*Data*/, TKFZDataEntry& Entry) {
  static const auto Tel = CompileConstant(uR"(Tel.:(.*?)[<])"_s);
  TRegExpr R(Tel);
  if (R.Exec(ValidatedPage(Source))) {
    // Each step rewrites the list as one text (a line break in it makes
    // another entry).
    Entry.Telephone = SetLinesText(StripHTMLTags(R.Match(0)));
    // From "Tel.: 030 / 123<" these steps make "030 / 123<", then "030 / 123" and finally
    // "030123".
    Entry.Telephone = SetLinesText(ReplaceFirst(GetLinesText(Entry.Telephone), u"Tel.: "_s, QString()));
    Entry.Telephone = SetLinesText(ReplaceFirst(GetLinesText(Entry.Telephone), u"<"_s, QString()));
    Entry.Telephone = SetLinesText(Trim(GetLinesText(Entry.Telephone)));
    Entry.Telephone = SetLinesText(NormalizePhoneNumber(GetLinesText(Entry.Telephone), true));
  }
  return true;
}

bool TQuokaParser::ParseQuokaData(const QString& Source, TDataDownload* /*Data*/, TDataEntry& Entry) {
  static const auto Tel = CompileConstant(uR"(tel://\+([\d]+))"_s, true);
  TRegExpr R(Tel);
  if (R.Exec(ValidatedPage(Source))) Entry.Telephone.append(R.Match(1));
  return true;
}

bool TQuokaParser::ParseQuokaDocument(const QString& /*Source*/, TDataDownload* /*Data*/, TDataEntry& /*Entry*/) {
  return true;
}

bool TFahrzeugverwaltungParser::ParseFahrzeugverwaltungDocument(const QString& Source, TDataDownload* /*Data*/,
                                                                TDataEntry& Entry) {
  static const auto Price = CompileConstant(uR"(<td width="150px">Preis:</td>(.*?)&nbsp;)"_s);
  TRegExpr R(Price);
  if (R.Exec(ValidatedPage(Source))) {
    // "Preis:</td><td>12.500 &nbsp;" is reduced to "12.500" and converted as "12500".
    QString S = ReplaceFirst(StripHTMLTags(R.Match(0)), u"Preis:"_s, QString());
    S = Trim(ReplaceFirst(S, u"&nbsp;"_s, QString()));
    Entry.Costs = GermanPrice(ReplaceFirst(S, u"."_s, QString()));
  }
  return true;
}

// ---------------------------------------------------------------------------
// TPageParsers

bool TPageParsers::ParseMobileData(const QString& Source, TDataDownload* Data, TDataEntry& Entry) {
  return TMobileParser().ParseMobileData(Source, Data, Entry);
}

// Unlike the Mobile call above, this one can throw, so users of the interface have to expect
// exceptions here.
bool TPageParsers::ParseAutoscoutDocument(const QString& Source, TDataDownload* Data, TDataEntry& Entry) {
  return TAutoscoutParser().ParseAutoscoutDocument(Source, Data, Entry);
}
