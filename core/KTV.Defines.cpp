#include "KTV.Defines.h"

QString SearchEntryTypeToStr(TSearchEntryType AType) {
  switch (AType) {
    case sePKW: return QStringLiteral("PKW");
    case seTumbril: return QStringLiteral("Anhänger");
    case seTruckSmall: return QStringLiteral("Transporter");
    case seTruckBig: return QStringLiteral("LKW");
    case seTrailer: return QStringLiteral("Auflieger");
    case seTractor: return QStringLiteral("SZM");
    case seCamper: return QStringLiteral("Wohnwagen");
    case seBike: return QStringLiteral("Motorrad");
    case seFlinkmarkt: return QStringLiteral("Flinkmarkt");
  }
  return QString();
}

bool IsAssignedMarketplace(int ACode) {
  return (ACode >= 1 && ACode <= 6) || (ACode >= 10 && ACode <= 17) || ACode == 100;
}
