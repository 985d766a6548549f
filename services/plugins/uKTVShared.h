#pragma once

// The plug-in contract: a plug-in is a shared library whose entry function
// (TProcInitPlg) hands the host an IKTVPlugin; the host passes it car ads as
// IKTVItem. Both sides hold the objects by std::shared_ptr, which stands in
// for the reference count of the contract: an object lives as long as
// either side keeps it.
//
// The methods keep their order: a plug-in built against this header depends
// on the position of each virtual function, so new methods go at the end,
// never between existing ones. The interface ids name the two contracts for
// plug-ins that ask which one they were given.

#include <QString>
#include <QUuid>

#include <memory>

// {BE9A91E0-14DC-4442-B32E-42506D8CF523}
inline constexpr QUuid IID_IKTVPlugin{0xBE9A91E0, 0x14DC, 0x4442, 0xB3, 0x2E, 0x42, 0x50, 0x6D, 0x8C, 0xF5, 0x23};
// {9974395B-8288-4910-B658-D6444A2AFEA0}
inline constexpr QUuid IID_IKTVItem{0x9974395B, 0x8288, 0x4910, 0xB6, 0x58, 0xD6, 0x44, 0x4A, 0x2A, 0xFE, 0xA0};

// One car ad as a plug-in sees it; every getter answers what the host put in.
class IKTVItem {
public:
  virtual ~IKTVItem() = default;
  // The marketplace code of the ad (TMarketPlaces as a number).
  virtual int GetItemMarketplace() = 0;
  // The host's monotonic tick count in milliseconds when the item was made;
  // not a time of day.
  virtual double GetItemTime() = 0;
  virtual QString GetItemCarLabel() = 0;
  virtual QString GetItemURL() = 0;
  virtual double GetItemPrice() = 0;
  virtual QString GetItemPhone() = 0;
};

class IKTVPlugin {
public:
  virtual ~IKTVPlugin() = default;
  virtual QString GetName() = 0;
  virtual QString GetAuthor() = 0;
  virtual QString GetComment() = 0;
  virtual int GetVersion() = 0;
  // Works on one car ad. The item is lent for the call only.
  virtual void Execute(IKTVItem& AItem) = 0;
};

// The entry function a plug-in library exports: no arguments, its plug-in.
using TProcInitPlg = std::shared_ptr<IKTVPlugin> (*)();
