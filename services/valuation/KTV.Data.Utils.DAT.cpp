/*
 * Builds the registration query from the settings snapshot in FProperties, which either
 * constructor fills and GenerateLoginString only reads. ManufacturerToID is static, uses no
 * snapshot and reads its resource file anew on each call.
 */
#include "services/valuation/KTV.Data.Utils.DAT.h"

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.IniFile.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <QStringList>

TDATUtils::TDATUtils()
    : FPropertiesHandling(std::make_unique<TPropertiesHandling>()), FProperties(std::make_unique<TProperties>()) {
  FPropertiesHandling->GetProperties(*FProperties, false);
}

// FPropertiesHandling stays null here. A null AProperties is replaced by a default object, so
// GenerateLoginString can dereference FProperties unchecked.
TDATUtils::TDATUtils(std::unique_ptr<TProperties> AProperties)
    : FProperties(AProperties ? std::move(AProperties) : std::make_unique<TProperties>()) {}

TDATUtils::~TDATUtils() = default;

QString TDATUtils::GenerateLoginString() const {
  const TProperties& P = *FProperties;
  const auto Value = [](const QString& AText) { return KTV::Text::URLEncode(AText, false, false); };
  // Only a DATTitle of exactly 1 gives "anrede=2"; other values give "anrede=1".
  QString Result = P.DATTitle == 1 ? QStringLiteral("anrede=2") : QStringLiteral("anrede=1");
  Result += QStringLiteral("&vname=") + Value(P.DATName);
  Result += QStringLiteral("&nname=") + Value(P.DATSurname);
  Result += QStringLiteral("&geb=01.01.1970&beruf=SONSTIGES");
  Result += QStringLiteral("&strasse=") + Value(P.DATStreet);
  Result += QStringLiteral("&hausnr=") + Value(P.DATHouseNumber);
  Result += QStringLiteral("&land=DEU");
  Result += QStringLiteral("&plz=") + Value(P.DATPostalcode);
  Result += QStringLiteral("&ort=") + Value(P.DATCity);
  Result += QStringLiteral("&email=") + Value(P.DATEMail);
  Result += QStringLiteral("&vortel=&numtel=");
  Result += P.DATPrivacyAccepted ? QStringLiteral("&agb=1") : QStringLiteral("&agb=0");
  return Result;
}

QString TDATUtils::ManufacturerToID(const QString& AManufacturer) {
  const QString Section = QStringLiteral("datvalues");
  const TKTVIniFile Ini(KTV::Files::GetResourcesDir(QStringLiteral("data")) + QStringLiteral("datvalues.ini"));
  const QString Make = AManufacturer.toLower();
  QString Result;
  for (const QString& Key : Ini.ReadSection(Section)) {
    QString Name = Key;
    Name.replace(QLatin1Char('_'), QLatin1Char(' '));
    // The loop goes on after a hit. With keys "rover" and then "land_rover", "Land Rover" matches
    // both and gets the id of "land_rover". The lookup needs Key as written, hence the separate
    // Name.
    if (Make.contains(Name)) Result = Ini.ReadString(Section, Key, QString());
  }
  return Result;
}
