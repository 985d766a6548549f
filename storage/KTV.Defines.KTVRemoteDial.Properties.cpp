/*
 * Turns a list of dial profiles into a JSON array file and back. Loading passes each array element
 * through small typed readers that return false for a value of the wrong kind; the load then
 * either stops or falls back to defaults, depending on the member. Saving writes the same member
 * names that loading looks up. The other helpers work on the list in memory, where a profile is
 * addressed by its position and the default one by a flag. A new field has to be added to the
 * copy, the load and the save alike.
 */
#include "storage/KTV.Defines.KTVRemoteDial.Properties.h"

#include "core/KTV.Paths.h"

#include "core/CodeSiteLogging.h"

#include "core/KTV.Defines.Data.Json.h"

#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <limits>

void TKTVRemoteDialProfile::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TKTVRemoteDialProfile*>(Source)) {
    IsDefault = S->IsDefault;
    PhoneName = S->PhoneName;
    Host = S->Host;
    Port = S->Port;
    PairingCode = S->PairingCode;
    ConnectionCode = S->ConnectionCode;
    DialMode = S->DialMode;
    return;
  }
  TPersistent::Assign(Source);
}

namespace {

using nlohmann::json;

// A text member: missing or null reads as "", a string as itself, a number
// as its text; anything else cannot be read.
bool ReadText(const json& AObject, const char* AName, QString& AValue) {
  const auto It = AObject.find(AName);
  if (It == AObject.end() || It->is_null()) {
    AValue.clear();
    return true;
  }
  if (It->is_string()) {
    AValue = QString::fromStdString(It->get_ref<const std::string&>());
    return true;
  }
  if (It->is_number()) {
    AValue = QString::fromStdString(It->dump());
    return true;
  }
  return false;
}

// A missing member counts as false, but null, 0 or the text "true" is refused; ReadText, in
// contrast, takes null as empty.
bool ReadBool(const json& AObject, const char* AName, bool& AValue) {
  const auto It = AObject.find(AName);
  if (It == AObject.end()) {
    AValue = false;
    return true;
  }
  if (!It->is_boolean()) return false;
  AValue = It->get<bool>();
  return true;
}

bool ReadInt(const json& AObject, const char* AName, qint32& AValue) {
  const auto It = AObject.find(AName);
  if (It == AObject.end()) {
    AValue = 0;
    return true;
  }
  // The parser holds non-negative whole numbers as unsigned, so they are handled here: 2147483647
  // passes, 2147483648 is refused instead of wrapping to a negative value. Negative numbers reach
  // the signed branch below, and 1.0 is a float that fails both.
  if (It->is_number_unsigned()) {
    const auto V = It->get<std::uint64_t>();
    if (V > std::uint64_t(std::numeric_limits<qint32>::max())) return false;
    AValue = qint32(V);
    return true;
  }
  if (It->is_number_integer()) {
    const auto V = It->get<std::int64_t>();
    if (V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max()) return false;
    AValue = qint32(V);
    return true;
  }
  return false;
}

}  // namespace

void TKTVRemoteDialProfilesHelper::LoadFromFile(TKTVRemoteDialProfiles& AList, const QString& AFileName) {
  AList.Clear();
  try {
    QFile F(AFileName);
    if (!F.exists() || !F.open(QIODevice::ReadOnly)) return;
    QByteArray Data = F.readAll();
    if (Data.startsWith("\xEF\xBB\xBF")) Data.remove(0, 3);
    // The file may have been changed outside the program: a text nested too
    // deep is refused like one that is no JSON.
    const json Root = ParseJsonBytesOrDiscarded(Data.constData(), size_t(Data.size()));
    if (Root.is_discarded() || !Root.is_array()) return;
    for (const json& Element : Root) {
      // Returning keeps what was added so far: if the second of three elements is a plain string,
      // the list ends with one profile.
      if (!Element.is_object()) return;
      // Owned here until Add takes it over, so a return or an exception in between frees the
      // half-filled profile.
      auto Profile = std::make_unique<TKTVRemoteDialProfile>();
      if (!ReadBool(Element, "isdefault", Profile->IsDefault) || !ReadText(Element, "phonename", Profile->PhoneName) ||
          !ReadText(Element, "host", Profile->Host) || !ReadText(Element, "port", Profile->Port) ||
          !ReadText(Element, "pairingcode", Profile->PairingCode))
        return;
      // Unlike the members above, these two do not end the load. They are reset as a pair, so a
      // readable code beside a dialmode of "x" is dropped too and the profile is added with "" and
      // 0.
      if (!ReadText(Element, "connectioncode", Profile->ConnectionCode) ||
          !ReadInt(Element, "dialmode", Profile->DialMode)) {
        Profile->ConnectionCode.clear();
        Profile->DialMode = 0;
      }
      AList.Add(std::move(Profile));
    }
  } catch (...) {
    // A broken file loads as far as it could be read.
    CodeSite.SendException(QStringLiteral("Reading the dial profiles"));
  }
}

void TKTVRemoteDialProfilesHelper::SaveToFile(const TKTVRemoteDialProfiles& AList, const QString& AFileName) {
  try {
    nlohmann::ordered_json Root = nlohmann::ordered_json::array();
    for (const auto& Profile : AList) {
      nlohmann::ordered_json Item;
      Item["isdefault"] = Profile->IsDefault;
      Item["phonename"] = Profile->PhoneName.toStdString();
      Item["host"] = Profile->Host.toStdString();
      Item["port"] = Profile->Port.toStdString();
      Item["pairingcode"] = Profile->PairingCode.toStdString();
      Item["connectioncode"] = Profile->ConnectionCode.toStdString();
      Item["dialmode"] = Profile->DialMode;
      Root.push_back(std::move(Item));
    }
    // Serialised before the file is opened, so an exception from dump leaves the disk untouched.
    const std::string Text = Root.dump();
    QSaveFile F(AFileName);
    if (!F.open(QIODevice::WriteOnly)) return;
    // Comes before the first write, because the text holds the pairing and connection codes.
    MakeFilePrivate(F);
    if (F.write(Text.data(), qint64(Text.size())) != qint64(Text.size())) {
      F.cancelWriting();
      return;
    }
    // QSaveFile collects the text in a temporary file and replaces the target only at this call; a
    // return before it discards the new text.
    F.commit();
  } catch (...) {
    // Nothing is reported to the caller; the old file stays.
    CodeSite.SendException(QStringLiteral("Saving the dial profiles"));
  }
}

int TKTVRemoteDialProfilesHelper::GetDefaultProfileIndex(const TKTVRemoteDialProfiles& AList) {
  // More than one profile can be marked, since LoadFromFile adds them without clearing earlier
  // marks. The first one wins: marks false, true, true give 1.
  for (int I = 0; I < AList.Count(); ++I)
    if (AList.Items(I)->IsDefault) return I;
  return AList.Count() > 0 ? 0 : -1;
}

int TKTVRemoteDialProfilesHelper::AddTo(TKTVRemoteDialProfiles& AList, TKTVRemoteDialProfile* AProfile) {
  if (AProfile == nullptr) return -1;
  // Must run before the append, otherwise the new profile would lose its own mark as well.
  if (AProfile->IsDefault)
    for (const auto& Profile : AList) Profile->IsDefault = false;
  return AList.Add(AProfile);
}

// Each index is the position at the time of the call, so the result goes stale once profiles are
// removed or reordered.
std::vector<TKTVRemoteDialProfileItem> TKTVRemoteDialProfilesHelper::ProfilesAsList(const TKTVRemoteDialProfiles& AList) {
  std::vector<TKTVRemoteDialProfileItem> Result;
  Result.reserve(size_t(AList.Count()));
  for (int I = 0; I < AList.Count(); ++I) Result.push_back({AList.Items(I)->PhoneName, I});
  return Result;
}
