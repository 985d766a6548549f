#pragma once

// Dial profiles of the companion phone app and their file (ktvremotedial.dat).
//
// The file holds pairing and connection codes: whoever has them can dial
// through the dealer's phone. It is written with mode 0600 and its content is
// never logged.

#include "core/KTV.Classes.h"
#include "core/KTV.ObjectList.h"

#include <QString>

#include <vector>

class TKTVRemoteDialProfile : public TPersistent {
public:
  // From another profile: all seven fields; any other source throws EConvertError.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TKTVRemoteDialProfile"); }

  bool IsDefault = false;
  QString PhoneName;
  QString Host;
  QString Port;            // decimal port number as text
  QString PairingCode;
  QString ConnectionCode;
  qint32 DialMode = 0;     // 0 automatic, 1 prefer local network, 2 push only
};

using TKTVRemoteDialProfiles = _TObjectlist<TKTVRemoteDialProfile>;

// One entry of the profile choice: display name and index in the list.
struct TKTVRemoteDialProfileItem {
  QString Name;
  int Index = -1;
};

// Operations on a profile list. None of them throws.
class TKTVRemoteDialProfilesHelper {
public:
  // Empties AList and fills it from the file. A missing file, a text that is
  // not JSON or a top level that is not an array leave the list empty; an
  // element that cannot be read ends the load and keeps the profiles before it.
  static void LoadFromFile(TKTVRemoteDialProfiles& AList, const QString& AFileName);

  // Writes AList as one compact JSON array, atomically, mode 0600. Failures
  // are swallowed: the old file stays.
  static void SaveToFile(const TKTVRemoteDialProfiles& AList, const QString& AFileName);

  // Index of the first default profile; 0 when none is marked, -1 for an empty list.
  static int GetDefaultProfileIndex(const TKTVRemoteDialProfiles& AList);

  // Appends AProfile (the list takes it over); a default profile first clears
  // the mark of every profile already in the list. Returns the new index.
  static int AddTo(TKTVRemoteDialProfiles& AList, TKTVRemoteDialProfile* AProfile);

  // (PhoneName, index) per profile in list order, for a profile choice.
  static std::vector<TKTVRemoteDialProfileItem> ProfilesAsList(const TKTVRemoteDialProfiles& AList);
};
