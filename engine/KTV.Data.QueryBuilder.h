#pragma once

// Query addresses of the data server for one saved search ("GETCARDATA").
//
// TDBSearchQueryHandling turns a saved search into one address: the labels
// of the search become the server's codes through the vocabulary lookups of
// TDBSearchesHandling, the settings add the server and the marketplaces, and
// the address lands in a TSearchQuery together with the notify wishes of the
// search. One builder per vehicle type; all eight run one routine driven by
// a descriptor row per type (parameter order, lookups, encoding, wishes).
//
// Every text that comes from the search as the dealer typed it (postal code,
// construction years, free text, model) is percent-encoded, so it gives
// exactly one parameter value whatever it holds; the vocabulary's codes, the
// marketplace list and the builder's own separators go in as they are.
//
// The address carries no account data: whoever requests it must send the
// account in the body of an HTTPS POST. Nothing in the program requests
// these addresses (the result threads poll the stream instead); the placeholder "[LID]" stays in the address for the caller to replace by
// the cursor.

#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Defines.Properties.h"
#include "engine/KTV.Defines.SearchQuery.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"

#include <QString>
#include <QStringList>

#include <functional>

// The data-server address could not be used (another scheme, plain http to a
// host other than loopback, an empty text).
class EQueryAddressError : public Exception {
public:
  using Exception::Exception;
};

struct TQueryTypeDesc;

class TDBSearchQueryHandling : public TDBSearchesHandling {
public:
  // Where the data-server address comes from: by default server.ini's
  // "server" (TServerDataHandling), read afresh for every address.
  using TServerSource = std::function<QString()>;

  // Opens the vocabulary database like TDBSearchesHandling.
  TDBSearchQueryHandling();
  ~TDBSearchQueryHandling() override;

  // Replaces the source of the data-server address (tests, other callers).
  void SetServerSource(TServerSource ASource);

  // One builder per vehicle type: appends the address of Entry to
  // Query.URLs (and its auto-text items to Query.AutoText), sets FreeText and
  // copies the search's wishes, id and the position. False when a step up to
  // the setting of FreeText raised; what was written before stays and
  // nothing after it is done. Only Checked of the first eight switches of
  // Marketplaces is read. CarViewAge: 0 all, 1 new, 2 updated, else none.
  bool GenerateKFZQuery(const TKFZSearchEntry& Entry, double UserLat, double UserLon, TSearchQuery& Query,
                        const TUsedMarketplaces& Marketplaces, int CarViewAge);
  bool GenerateTumbrilQuery(const TTumbrilSearchEntry& Entry, double UserLat, double UserLon, TSearchQuery& Query,
                            const TUsedMarketplaces& Marketplaces, int CarViewAge);
  bool GenerateTruckSmallQuery(const TTruckSmallSearchEntry& Entry, double UserLat, double UserLon,
                               TSearchQuery& Query, const TUsedMarketplaces& Marketplaces, int CarViewAge);
  bool GenerateTruckBigQuery(const TTruckBigSearchEntry& Entry, double UserLat, double UserLon, TSearchQuery& Query,
                             const TUsedMarketplaces& Marketplaces, int CarViewAge);
  bool GenerateTrailerQuery(const TTrailerSearchEntry& Entry, double UserLat, double UserLon, TSearchQuery& Query,
                            const TUsedMarketplaces& Marketplaces, int CarViewAge);
  bool GenerateTractorQuery(const TTractorSearchEntry& Entry, double UserLat, double UserLon, TSearchQuery& Query,
                            const TUsedMarketplaces& Marketplaces, int CarViewAge);
  bool GenerateCamperQuery(const TCamperSearchEntry& Entry, double UserLat, double UserLon, TSearchQuery& Query,
                           const TUsedMarketplaces& Marketplaces, int CarViewAge);
  bool GenerateBikeQuery(const TBikeSearchEntry& Entry, double UserLat, double UserLon, TSearchQuery& Query,
                         const TUsedMarketplaces& Marketplaces, int CarViewAge);

  // Scheme and host of the data server + "/?cmd=GETCARDATA&" (AGetCarData)
  // or "/?cmd=GETIDS&". Throws EQueryAddressError when the address is refused.
  QString GetQueryBase(bool AGetCarData) const;

  // "&platform=" + "1|", "2|", "3|", "4|", "10|", "5|", "6|", "11|" for each
  // checked switch at list positions 0..7 (later positions are not read).
  static QString GetPlatformParam(const TUsedMarketplaces& Marketplaces);

  // Auto-text groups: "+[" items separated by "|" "]".
  // The first group of AText into AList (every "[", "]" and '"' removed, cut
  // at "|"); False and nothing added when there is none.
  static bool ExtractAutoText(const QString& AText, QStringList& AList);
  // AText without any group; AText itself when nothing would be left.
  static QString RemoveAutoText(const QString& AText);
  // The pieces between the separators: "" gives none, a leading separator an
  // empty first piece, a separator at the very end no empty last piece.
  static QStringList SplitText(const QString& AText, const QString& ASeparator);

private:
  bool Generate(const TQueryTypeDesc& ADesc, const TSearchEntry& Entry, double UserLat, double UserLon,
                TSearchQuery& Query, const TUsedMarketplaces& Marketplaces, int CarViewAge);

  TServerSource FServerSource;
};
