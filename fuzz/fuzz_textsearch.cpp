// Fuzz target: the text-search rule texts of a saved search and the user
// patterns of the filters.
//
// The input is what a search's TextSearch holds (a plain text or a JSON rule
// set). Its description (GetTextSearchDesc) may only raise EJSONError.
// Preparing it as a text condition never raises; evaluating it against a few
// items may raise EMatchError or EJSONError only. The same text is also used
// as a make pattern, a one-text model and a car model value, as a search
// mask can write them: building a matcher may raise EMatchError only.

#include "FuzzSupport.h"

#include "engine/KTV.Data.Filter.h"
#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.TextMatch.h"
#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.Defines.Searches.Base.h"
#include "core/KTV.Defines.Searches.KFZ.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace {

const std::vector<nlohmann::json>& Items() {
  static const std::vector<nlohmann::json> I = {
      {{"manufacturer", "VW"}, {"carlabel", "VW Golf 1.4 TSI Kombi"}, {"address", "Hauptstr. 1, 10115 Berlin"}},
      {{"manufacturer", "Mercedes-Benz"}, {"carlabel", "Mercedes-Benz A-Klasse A 160 Unfallwagen"},
       {"address", "Am Hafen 3, 20457 Hamburg"}},
      {{"manufacturer", "Krone"}, {"carlabel", "Krone Profi Liner"}},
      {{"carlabel", 12}, {"address", nullptr}},
      {{"manufacturer", "Überlandwagen"}, {"carlabel", "Ärger mit Öl"}, {"address", "Straße 5"}},
  };
  return I;
}

const QStringList& Labels() {
  static const QStringList L = {QStringLiteral("VW Golf 1.4 TSI Kombi"),
                                QStringLiteral("Mercedes-Benz A-Klasse A 160"), QStringLiteral("Krone Profi Liner"),
                                QString(), QStringLiteral("Ärger mit Öl 2.0")};
  return L;
}

void MatchAll(const TTextMatcher& AMatcher) {
  for (const QString& L : Labels()) (void)AMatcher.Matches(L);
}

void TryMatcher(TTextMatcher (*AFactory)(const QString&), const QString& APattern) {
  try {
    MatchAll(AFactory(APattern));
  } catch (const EMatchError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QString Text = QString::fromUtf8(FuzzBytes(AData, ASize));

  TKFZSearchEntry Search;
  Search.TextSearch = Text;
  try {
    (void)Search.GetTextSearchDesc();
    (void)Search.Name();
  } catch (const EJSONError&) {
  }

  const TTextCondition Condition = TTextCondition::Prepare(Text);
  for (const nlohmann::json& Item : Items()) {
    try {
      (void)Condition.Eval(TItemReader(Item));
    } catch (const EMatchError&) {
    } catch (const EJSONError&) {
    } catch (const EItemValueError&) {
      // An item value that is an object or an array; the items above have none.
      FuzzFail("an item value error from plain items", Text);
    }
  }

  TryMatcher(TTextMatcher::Like, Text);
  TryMatcher(TTextMatcher::Word, Text);
  TryMatcher(TTextMatcher::Phonetic, Text);
  TryMatcher(TTextMatcher::ModelLike, SequentialModelPattern(QStringLiteral("VW"), Text));
  TryMatcher(TTextMatcher::ModelLike, SequentialModelPattern(QStringLiteral("Alle"), Text));
  for (const bool PlatformOne : {false, true}) {
    TTextMatcher::TKind Kind = TTextMatcher::tmModelLike;
    const QString Pattern = CarModelPattern(QStringLiteral("Mercedes-Benz"), Text, PlatformOne, Kind);
    TryMatcher(Kind == TTextMatcher::tmPRegEx ? TTextMatcher::PRegEx : TTextMatcher::ModelLike, Pattern);
  }
  return 0;
}
