/*
 * Gives the ad record tests a common starting state and a common expected text. The fixture pins
 * the time zone around each test, FillBase writes fixed values into a record, and BaseGoldenJSON
 * is the text those values must produce. The last two belong together: change a value in one and
 * the other has to follow.
 */
#pragma once

// Helpers of the ad record tests: a fixture with German default settings and
// the time zone pinned to Europe/Berlin, and a fully set base record.

#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Marketplaces.h"
#include "FixedTimeZone.h"
#include "TestSupport.h"

#include <QByteArray>

#include <ctime>

class TDataEntryTest : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FZone = std::make_unique<TFixedTimeZone>("Europe/Berlin");
  }
  // Undoes SetUp in reverse order, so the zone is released while the base fixture's state still
  // exists.
  void TearDown() override {
    FZone.reset();
    TTempHomeTest::TearDown();
  }

private:
  std::unique_ptr<TFixedTimeZone> FZone;
};

inline QString MobileSearchURL(const QString& APath) {
  return QStringLiteral("https://") + QLatin1String(MarketplaceHosts::MobileSearch) + APath;
}

// Every base field set; the JSON of its base keys is BaseGoldenJSON.
inline void FillBase(TDataEntry& E) {
  E.ID = 42;
  E.IntID = QStringLiteral("abc123");
  // Local Berlin time, one hour ahead of UTC on that day: 14:30 is 13:30 UTC, which gives
  // 1710509400 in the golden text.
  E.Date = EncodeDateTime(2024, 3, 15, 14, 30, 0);
  E.Marketplace = mpMobile;
  // Reading this address back swaps the search host for the mobile one and cuts "id=123=456" to
  // "id=123".
  E.SetURL(MobileSearchURL(QStringLiteral("/fahrzeuge/details.html?id=123=456")));
  E.PicURL = QStringLiteral("https://img.invalid/1.jpg");
  E.Costs = 12499.5;
  E.CarLabel = QStringLiteral("VW Golf \"GTI\"");
  E.Address = QStringLiteral("Hauptstr. 1");
  E.Postalcode = QStringLiteral("80331");
  E.City = QStringLiteral("München");
  E.Country = QStringLiteral("DE");
  E.Telephone = QStringList{QStringLiteral("089 1234"), QStringLiteral("0171 5678")};
  E.Fax = QStringLiteral("089 9999");
  E.Description = QStringLiteral("Gepflegt");
  E.Offeror = ofDealer;
  E.Lat = 48.137;
  E.Lon = 11.575;
  E.HasChanged = true;
  E.IsMwSt = true;
  E.IsVB = false;
  E.OldCosts = 13000;
  E.SetRankedCosts(12000.25);
  E.LastUpdate = EncodeDateTime(2024, 3, 16, 8, 0, 0);
  E.IsParked = true;
  E.IsDeleted = false;
  E.Text = QStringLiteral("work");
  E.Distance = 17;
  E.SEID = 7;
  E.Comments = QStringList{QStringLiteral("anrufen")};
  E.CommentFlags = 3;
  E.CommentReminder.Enabled = true;
  E.CommentReminder.RemindDateTime = EncodeDate(2024, 4, 1);
  E.PriceHistory.Add(13000, EncodeDate(2024, 3, 1));
  E.HighlightVehicle = true;
  // Needs the unsigned suffix: the value exceeds a signed 32-bit integer and is written as
  // 4289187057.
  E.HighlightColor = 0xFFA7CCF1u;
  E.AlreadyCalled = true;
  E.RankedID = 5;
}

// The base keys of FillBase's record, without the closing brace.
inline QString BaseGoldenJSON() {
  // The brace is left open so that type keys can be appended. Each phone number ends with a line
  // break, the last one included.
  return QString::fromUtf8(R"({"id":42,"intid":"abc123","date":1710509400,"marketplace":1,)"
         R"("url":"https://{MOBILE}/fahrzeuge/details.html?id=123","picurl":"https://img.invalid/1.jpg",)"
         R"("costs":"12499,5","carlabel":"VW Golf \"GTI\"","postalcode":"80331","city":"München","country":"DE",)"
         R"("telephone":"089 1234\n0171 5678\n","offeror":2,"lat":48.137,"lon":11.575,"haschanged":true,)"
         R"("ismwst":true,"isvb":false,"oldcosts":"13000","rankedcosts":"12000,25","distance":17,)"
         R"("highlightvehicle":true,"highlightcolor":4289187057,"seid":7)")
      .replace(QStringLiteral("{MOBILE}"), QLatin1String(MarketplaceHosts::MobileMobile));
}
