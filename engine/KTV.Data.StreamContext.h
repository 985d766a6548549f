#pragma once

// IStreamContext: what the result stream needs of the data module and the
// storage, so that nothing in the stream waits for the main window. The data
// module implements it; tools, tests and benchmarks build on
// TListStreamContext, which holds the searches in lists of its own.
//
// Thread rules: CurrentProperties, HasIPv6, GetServerData, GetSearchEntries
// and GetLatLonFromPLZ are called on the main thread only (the result
// threads read them in their constructors, which run there). DataHash may be
// called from any thread: an implementation guards its day-change
// recomputation with a lock.

#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.Properties.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.VehicleTypes.h"

#include <QString>

class IStreamContext {
public:
  virtual ~IStreamContext() = default;

  // The data module's current settings. Main thread only.
  virtual const TProperties& CurrentProperties() const = 0;
  // The day's request token (8 characters), recomputed when the day changes.
  // Any thread.
  virtual QString DataHash() const = 0;
  // True when the machine has working IPv6 (tested at most every 10 minutes).
  // Main thread only.
  virtual bool HasIPv6() const = 0;

  // The data-server endpoints of server.ini. Main thread only.
  virtual void GetServerData(TServerData& AData) const = 0;

  // Appends the saved searches of one vehicle type (only the active ones when
  // OnlyActive), ordered by make, as new objects of the type's search class.
  // Main thread only.
  template <CSearchEntryClass TSearch>
  bool GetSearchEntries(_TObjectlist<TSearch>& Entries, bool OnlyActive) {
    KTV_ASSERT_MAIN_THREAD(nullptr);
    return AppendReadAs(Entries, [&](auto& ARead) {
      return GetSearchEntriesOf(TVehicleTypeTraitsOf<TSearch>::Type, ARead, OnlyActive);
    });
  }

  // The coordinates (degrees) of a postal code; false with Lat and Lon
  // untouched when the code is unknown. Main thread only.
  virtual bool GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) = 0;

protected:
  // What GetSearchEntries asks of an implementation, for a type given as a
  // value: appends the searches of AType, each a new object of the type's
  // search class (GetSearchEntries throws EInvalidCast on any other class).
  // Main thread only.
  virtual bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) = 0;
};
