#pragma once

// IStreamContext: what the result stream needs of the data module and the
// storage, so that nothing in the stream waits for the main window. The data
// module implements it; tests use FakeStreamContext.
//
// Thread rules: CurrentProperties, HasIPv6, GetServerData, GetSearchEntries
// and GetLatLonFromPLZ are called on the main thread only (the result
// threads read them in their constructors, which run there). DataHash may be
// called from any thread: an implementation guards its day-change
// recomputation with a lock.

#include "KTV.Data.Properties.h"
#include "KTV.Defines.Properties.h"
#include "KTV.ObjectList.h"
#include "KTV.Defines.Searches.Bike.h"
#include "KTV.Defines.Searches.Camper.h"
#include "KTV.Defines.Searches.KFZ.h"
#include "KTV.Defines.Searches.Tractor.h"
#include "KTV.Defines.Searches.Trailer.h"
#include "KTV.Defines.Searches.TruckBig.h"
#include "KTV.Defines.Searches.TruckSmall.h"
#include "KTV.Defines.Searches.Tumbril.h"

#include <QString>

class IStreamContext {
public:
  virtual ~IStreamContext() = default;

  // The data module's current settings. Main thread only.
  virtual const TProperties& CurrentProperties() const = 0;
  // The day's request token (8 characters), recomputed when the day changes.
  // Any thread.
  virtual QString DataHash() const = 0;
  // True when the machine has working IPv6 (tested at most every 10 s).
  // Main thread only.
  virtual bool HasIPv6() const = 0;

  // The data-server endpoints of server.ini. Main thread only.
  virtual void GetServerData(TServerData& AData) const = 0;

  // Appends the saved searches of one vehicle type (only the active ones when
  // OnlyActive), ordered by make, as new objects. Main thread only.
  virtual bool GetSearchEntries(_TObjectlist<TKFZSearchEntry>& Entries, bool OnlyActive) = 0;
  virtual bool GetSearchEntries(_TObjectlist<TTumbrilSearchEntry>& Entries, bool OnlyActive) = 0;
  virtual bool GetSearchEntries(_TObjectlist<TTruckSmallSearchEntry>& Entries, bool OnlyActive) = 0;
  virtual bool GetSearchEntries(_TObjectlist<TTruckBigSearchEntry>& Entries, bool OnlyActive) = 0;
  virtual bool GetSearchEntries(_TObjectlist<TTrailerSearchEntry>& Entries, bool OnlyActive) = 0;
  virtual bool GetSearchEntries(_TObjectlist<TTractorSearchEntry>& Entries, bool OnlyActive) = 0;
  virtual bool GetSearchEntries(_TObjectlist<TCamperSearchEntry>& Entries, bool OnlyActive) = 0;
  virtual bool GetSearchEntries(_TObjectlist<TBikeSearchEntry>& Entries, bool OnlyActive) = 0;

  // The coordinates (degrees) of a postal code; false with Lat and Lon
  // untouched when the code is unknown. Main thread only.
  virtual bool GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) = 0;
};
