// Fuzz target: the JSON forms of the ad records (KTV.Defines.Data.*).
//
// The input is a JSON text. Every record class reads it as its full JSON
// form (CreateFromJson); a record that reads is written (AsJSON), read and
// written again: the second text must equal the first, since a stored record
// must not drift from one save to the next. Every class also reads the input
// as its companion-app form (AssignFromJSON); what it then writes in that form
// must read back without an error. A text that is not of the form may only
// raise EJSONError.
//
// Inputs of odd length run under the German number format, the others under
// the English one, so both ways of writing prices are read back.

#include "FuzzSupport.h"

#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.Camper.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tractor.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "core/KTV.SysUtils.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <type_traits>

namespace {

nlohmann::json ParseOrDiscard(const QByteArray& AText) {
  return nlohmann::json::parse(AText.constData(), AText.constData() + AText.size(), nullptr, false);
}

template <typename C>
QString Write(C& ARecord) {
  if constexpr (std::is_same_v<C, TDataEntry>)
    return DumpJson(ARecord.GetBaseJSON());
  else
    return ARecord.AsJSON();
}

// The full form of class C: read, write, read, write; the two texts agree.
template <typename C>
void FullForm(const nlohmann::json& AJson, const char* AClass) {
  std::unique_ptr<C> First;
  try {
    First = C::CreateFromJson(AJson);
  } catch (const EJSONError&) {
    return;
  }
  const QString Text1 = Write(*First);
  const nlohmann::json Again = ParseOrDiscard(Text1.toUtf8());
  if (Again.is_discarded()) FuzzFail("AsJSON wrote no JSON", QString::fromLatin1(AClass) + QLatin1String(": ") + Text1);
  std::unique_ptr<C> Second;
  try {
    Second = C::CreateFromJson(Again);
  } catch (const EJSONError& E) {
    FuzzFail("a written full form does not read back",
             QString::fromLatin1(AClass) + QLatin1String(": ") + E.Message() + QLatin1String("\n") + Text1);
  }
  const QString Text2 = Write(*Second);
  if (Text1 != Text2)
    FuzzFail("the full form changes from one save to the next",
             QString::fromLatin1(AClass) + QLatin1String("\nfirst:  ") + Text1 + QLatin1String("\nsecond: ") + Text2);
}

// The companion-app form of class C: read the input; what is written reads back.
template <typename C>
void RemoteForm(const QString& AText, const char* AClass) {
  C Record;
  try {
    Record.AssignFromJSON(AText);
  } catch (const EJSONError&) {
    return;
  }
  const QString Written = Record.AsKTVRemoteJSON();
  C Back;
  try {
    Back.AssignFromJSON(Written);
  } catch (const EJSONError& E) {
    FuzzFail("a written companion-app form does not read back",
             QString::fromLatin1(AClass) + QLatin1String(": ") + E.Message() + QLatin1String("\n") + Written);
  }
  (void)Back.GetFeaturesAsString(false, false);
}

template <typename C>
void BothForms(const nlohmann::json& AJson, const QString& AText, const char* AClass) {
  if (!AJson.is_discarded()) FullForm<C>(AJson, AClass);
  RemoteForm<C>(AText, AClass);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  SetDefaultFormatSettings(ASize % 2 ? GermanFormatSettings : EnglishFormatSettings);
  const QByteArray Bytes = FuzzBytes(AData, ASize);
  const nlohmann::json Json = ParseOrDiscard(Bytes);
  const QString Text = QString::fromUtf8(Bytes);

  if (!Json.is_discarded()) {
    FullForm<TDataEntry>(Json, "TDataEntry");
    try {
      (void)TFlinkMarktDataEntry::CreateFromJson(Json);
    } catch (const EJSONError&) {
    }
  }
  BothForms<TKFZDataEntry>(Json, Text, "TKFZDataEntry");
  BothForms<TTumbrilDataEntry>(Json, Text, "TTumbrilDataEntry");
  BothForms<TTruckSmallDataEntry>(Json, Text, "TTruckSmallDataEntry");
  BothForms<TTruckBigDataEntry>(Json, Text, "TTruckBigDataEntry");
  BothForms<TTrailerDataEntry>(Json, Text, "TTrailerDataEntry");
  BothForms<TTractorDataEntry>(Json, Text, "TTractorDataEntry");
  BothForms<TCamperDataEntry>(Json, Text, "TCamperDataEntry");
  BothForms<TBikeDataEntry>(Json, Text, "TBikeDataEntry");
  RemoteForm<TFlinkMarktDataEntry>(Text, "TFlinkMarktDataEntry");
  return 0;
}
