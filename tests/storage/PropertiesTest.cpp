#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.Properties.h"
#include "TestSupport.h"

#include <QSet>

#include <memory>

namespace {

QMetaType::Type VariantTypeOf(TSettingKind AKind) {
  switch (AKind) {
    case TSettingKind::Bool: return QMetaType::Bool;
    case TSettingKind::Int32: return QMetaType::Int;
    case TSettingKind::Int64: return QMetaType::LongLong;
    case TSettingKind::Double: return QMetaType::Double;
    case TSettingKind::Text: return QMetaType::QString;
    case TSettingKind::SoundMode: return QMetaType::Int;
  }
  return QMetaType::UnknownType;
}

// A value for row AIndex that differs from every other row's value and
// survives the row's setter rules.
QVariant DistinctValue(const TSettingDescriptor& D, int AIndex) {
  const QString Name = QLatin1String(D.Name);
  if (Name == QLatin1String("MaxCars")) return 2000 + AIndex;
  if (Name == QLatin1String("MaxCarsParking")) return 300 + AIndex;
  if (Name == QLatin1String("MaxThreadsPKW")) return 7;
  if (Name == QLatin1String("MaxThreadsOther")) return 3;
  if (Name == QLatin1String("MaxThreadsBG")) return 8;
  switch (D.Kind) {
    case TSettingKind::Bool: return true;
    case TSettingKind::Int32: return 1000 + AIndex;
    case TSettingKind::Int64: return qlonglong(4102444800LL + AIndex);
    case TSettingKind::Double: return 10.25 + AIndex;
    case TSettingKind::Text: return QStringLiteral("Wert-%1-ä").arg(AIndex);
    case TSettingKind::SoundMode: return int(smOnlyParking);
  }
  return QVariant();
}

// Fills every row, 14 switches (every third unchecked) and two profiles.
void FillSnapshot(TProperties& P) {
  const auto& Rows = TProperties::Descriptor();
  for (int I = 0; I < int(Rows.size()); ++I) Rows[size_t(I)].Set(P, DistinctValue(Rows[size_t(I)], I));
  P.SetUseProxyServer(true);
  for (int Id = 0; Id < UsedMarketplaceCount; ++Id) P.UsedMarketplaces.Add(new TUsedMarketplace(Id, Id % 3 != 0));
  for (int I = 0; I < 2; ++I) {
    auto* Profile = new TKTVRemoteDialProfile;
    Profile->IsDefault = I == 1;
    Profile->PhoneName = QStringLiteral("Telefon %1").arg(I);
    Profile->Host = QStringLiteral("192.168.0.%1").arg(10 + I);
    Profile->Port = QStringLiteral("4040%1").arg(I);
    Profile->PairingCode = QStringLiteral("P%1").arg(I);
    Profile->ConnectionCode = QStringLiteral("C%1").arg(I);
    Profile->DialMode = 1 + I;
    P.KTVRemoteDialProfiles.Add(Profile);
  }
}

TEST(Properties, DescriptorListsEverySettingOnce) {
  const auto& Rows = TProperties::Descriptor();
  EXPECT_EQ(Rows.size(), 115u);
  QSet<QString> Names;
  QSet<QString> Keys;
  for (const auto& D : Rows) {
    EXPECT_FALSE(Names.contains(QLatin1String(D.Name))) << D.Name;
    Names.insert(QLatin1String(D.Name));
    if (D.Section == nullptr) {
      EXPECT_EQ(D.Rule, TSettingRule::NotStored) << D.Name;
      continue;
    }
    const QString Key = QLatin1String(D.Section) + QLatin1Char('/') + QLatin1String(D.Key);
    EXPECT_FALSE(Keys.contains(Key)) << D.Name;
    Keys.insert(Key);
    EXPECT_EQ(QString::fromLatin1(D.Key), QString::fromLatin1(D.Key).toLower()) << D.Name;
  }
  // A few rows whose names differ from their keys.
  const struct {
    const char* Name;
    const char* Section;
    const char* Key;
  } Cases[] = {{"ComRegister", "general", "register"},
               {"ShowWizzard", "general", "showtipps"},
               {"SelectedLanguage", "general", "language"},
               {"BrowserForceDesktopView", "view", "browserdesktopview"},
               {"UseCachedBrowserView", "view", "usedcachedbrowserview"},
               {"EnableIPSync", "telecom", "ipsync"},
               {"UseXLite", "telecom", "xlite"},
               {"OpenBrowserOnCall", "telecom", "openbrowser"},
               {"UseDefaultCallApp", "telecom", "usedefault"},
               {"LastPriceDefinitionUpdate", "misc", "lastdefinitionupdate"},
               {"EnableAutomaticGeolocation", "locaiton", "enableautogeolocation"},
               {"DATTitle", "dat", "title"},
               {"Metal2Mode", "advanced", "metal2apimode"}};
  for (const auto& C : Cases) {
    const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(C.Name));
    ASSERT_NE(D, nullptr) << C.Name;
    EXPECT_STREQ(D->Section, C.Section) << C.Name;
    EXPECT_STREQ(D->Key, C.Key) << C.Name;
  }
  EXPECT_EQ(TProperties::FindDescriptor(QStringLiteral("NoSuchSetting")), nullptr);
}

TEST(Properties, FreshSnapshotReadsZeroInEveryRow) {
  TProperties P;
  for (const auto& D : TProperties::Descriptor()) {
    const QVariant V = D.Get(P);
    ASSERT_EQ(V.typeId(), int(VariantTypeOf(D.Kind))) << D.Name;
    switch (D.Kind) {
      case TSettingKind::Bool: EXPECT_FALSE(V.toBool()) << D.Name; break;
      case TSettingKind::Int32:
      case TSettingKind::SoundMode: EXPECT_EQ(V.toInt(), 0) << D.Name; break;
      case TSettingKind::Int64: EXPECT_EQ(V.toLongLong(), 0) << D.Name; break;
      case TSettingKind::Double: EXPECT_EQ(V.toDouble(), 0.0) << D.Name; break;
      case TSettingKind::Text: EXPECT_TRUE(V.toString().isEmpty()) << D.Name; break;
    }
  }
  EXPECT_FALSE(P.UseProxyServer());
  EXPECT_EQ(P.UsedMarketplaces.Count(), 0);
  EXPECT_EQ(P.KTVRemoteDialProfiles.Count(), 0);
}

TEST(Properties, EveryRowStoresItsOwnValue) {
  // Distinct values in every row read back unchanged: no two rows share a field.
  TProperties P;
  FillSnapshot(P);
  const auto& Rows = TProperties::Descriptor();
  for (int I = 0; I < int(Rows.size()); ++I) {
    const auto& D = Rows[size_t(I)];
    if (QLatin1String(D.Name) == QLatin1String("UseProxyServer")) continue;
    EXPECT_EQ(D.Get(P), DistinctValue(D, I)) << D.Name;
  }
  EXPECT_EQ(P.MaxCars(), 2000 + int(TProperties::FindDescriptor(QStringLiteral("MaxCars")) - Rows.data()));
  EXPECT_EQ(P.SoundMode, smOnlyParking);
  EXPECT_EQ(P.LastBackup, 4102444800LL + (TProperties::FindDescriptor(QStringLiteral("LastBackup")) - Rows.data()));
}

TEST(Properties, SoundModeOutOfRangeBecomesGeneral) {
  TProperties P;
  const TSettingDescriptor* D = TProperties::FindDescriptor(QStringLiteral("SoundMode"));
  ASSERT_NE(D, nullptr);
  D->Set(P, 1);
  EXPECT_EQ(P.SoundMode, smOnlyCars);
  D->Set(P, 3);
  EXPECT_EQ(P.SoundMode, smGeneral);
  D->Set(P, -1);
  EXPECT_EQ(P.SoundMode, smGeneral);
}

TEST(Properties, ClampedSettersStoreTheFallback) {
  using TSetter = void (TProperties::*)(qint32);
  using TGetter = qint32 (TProperties::*)() const;
  const struct {
    const char* Name;
    TSetter Set;
    TGetter Get;
    qint32 Value;
    qint32 Expected;
  } Cases[] = {
      {"MaxCars", &TProperties::SetMaxCars, &TProperties::MaxCars, 249, 1000},
      {"MaxCars", &TProperties::SetMaxCars, &TProperties::MaxCars, 250, 250},
      {"MaxCars", &TProperties::SetMaxCars, &TProperties::MaxCars, 3000, 3000},
      {"MaxCars", &TProperties::SetMaxCars, &TProperties::MaxCars, 3001, 1000},
      {"MaxCars", &TProperties::SetMaxCars, &TProperties::MaxCars, -5, 1000},
      {"MaxCarsParking", &TProperties::SetMaxCarsParking, &TProperties::MaxCarsParking, 99, 200},
      {"MaxCarsParking", &TProperties::SetMaxCarsParking, &TProperties::MaxCarsParking, 100, 100},
      {"MaxCarsParking", &TProperties::SetMaxCarsParking, &TProperties::MaxCarsParking, 500, 500},
      {"MaxCarsParking", &TProperties::SetMaxCarsParking, &TProperties::MaxCarsParking, 501, 200},
      {"MaxThreadsPKW", &TProperties::SetMaxThreadsPKW, &TProperties::MaxThreadsPKW, 0, 10},
      {"MaxThreadsPKW", &TProperties::SetMaxThreadsPKW, &TProperties::MaxThreadsPKW, 1, 1},
      {"MaxThreadsPKW", &TProperties::SetMaxThreadsPKW, &TProperties::MaxThreadsPKW, 10, 10},
      {"MaxThreadsPKW", &TProperties::SetMaxThreadsPKW, &TProperties::MaxThreadsPKW, 11, 10},
      {"MaxThreadsOther", &TProperties::SetMaxThreadsOther, &TProperties::MaxThreadsOther, 0, 5},
      {"MaxThreadsOther", &TProperties::SetMaxThreadsOther, &TProperties::MaxThreadsOther, 1, 1},
      {"MaxThreadsOther", &TProperties::SetMaxThreadsOther, &TProperties::MaxThreadsOther, 10, 10},
      {"MaxThreadsOther", &TProperties::SetMaxThreadsOther, &TProperties::MaxThreadsOther, 11, 5},
      {"MaxThreadsBG", &TProperties::SetMaxThreadsBG, &TProperties::MaxThreadsBG, 0, 5},
      {"MaxThreadsBG", &TProperties::SetMaxThreadsBG, &TProperties::MaxThreadsBG, 1, 1},
      {"MaxThreadsBG", &TProperties::SetMaxThreadsBG, &TProperties::MaxThreadsBG, 10, 10},
      {"MaxThreadsBG", &TProperties::SetMaxThreadsBG, &TProperties::MaxThreadsBG, 11, 5},
  };
  for (const auto& C : Cases) {
    TProperties P;
    (P.*C.Set)(C.Value);
    EXPECT_EQ((P.*C.Get)(), C.Expected) << C.Name << " " << C.Value;
    // The table row goes through the same setter.
    TProperties Q;
    TProperties::FindDescriptor(QLatin1String(C.Name))->Set(Q, C.Value);
    EXPECT_EQ((Q.*C.Get)(), C.Expected) << C.Name << " via table " << C.Value;
  }
  TProperties P;
  for (qint32 V : {0, -3, 500}) {
    P.MaxCachedVehicles = V;
    EXPECT_EQ(P.MaxCachedVehicles, V);
  }
}

TEST(Properties, UseProxyServerAlwaysReadsFalse) {
  TProperties P;
  P.SetUseProxyServer(true);
  P.ProxyServer = QStringLiteral("proxy.example");
  P.ProxyPort = 3128;
  P.UseProxyAuth = true;
  P.ProxyUsername = QStringLiteral("u");
  P.ProxyPassword = QStringLiteral("pw");
  EXPECT_FALSE(P.UseProxyServer());
  EXPECT_FALSE(TProperties::FindDescriptor(QStringLiteral("UseProxyServer"))->Get(P).toBool());

  TProxySettings S;
  S.UseProxyServer = true;
  S.Assign(&P);
  EXPECT_FALSE(S.UseProxyServer);
  EXPECT_EQ(S.ProxyServer, QStringLiteral("proxy.example"));
  EXPECT_EQ(S.ProxyPort, 3128);
  EXPECT_TRUE(S.UseProxyAuth);
  EXPECT_EQ(S.ProxyUsername, QStringLiteral("u"));
  EXPECT_EQ(S.ProxyPassword, QStringLiteral("pw"));

  TUsedMarketplace Switch(1, true);
  EXPECT_THROW(S.Assign(&Switch), EConvertError);
  EXPECT_EQ(S.ProxyServer, QStringLiteral("proxy.example"));
  TProxySettings Other;
  EXPECT_THROW(S.Assign(&Other), EConvertError);
}

TEST(Properties, AssignMakesAnIndependentCopy) {
  auto Source = std::make_unique<TProperties>();
  FillSnapshot(*Source);
  TProperties Copy;
  Copy.Assign(Source.get());

  for (const auto& D : TProperties::Descriptor()) EXPECT_EQ(D.Get(Copy), D.Get(*Source)) << D.Name;
  EXPECT_EQ(Copy.MaxCars(), Source->MaxCars());
  EXPECT_EQ(Copy.ComRegister, Source->ComRegister);
  EXPECT_EQ(Copy.UserLat, Source->UserLat);
  EXPECT_EQ(Copy.LastShutdown, Source->LastShutdown);

  ASSERT_EQ(Copy.UsedMarketplaces.Count(), UsedMarketplaceCount);
  for (int I = 0; I < UsedMarketplaceCount; ++I) {
    EXPECT_NE(Copy.UsedMarketplaces[I], Source->UsedMarketplaces[I]);
    EXPECT_EQ(Copy.UsedMarketplaces[I]->ID, I);
    EXPECT_EQ(Copy.UsedMarketplaces[I]->Checked, I % 3 != 0);
  }
  ASSERT_EQ(Copy.KTVRemoteDialProfiles.Count(), 2);
  const TKTVRemoteDialProfile* SourceProfiles[2] = {Source->KTVRemoteDialProfiles[0], Source->KTVRemoteDialProfiles[1]};
  EXPECT_NE(Copy.KTVRemoteDialProfiles[0], SourceProfiles[0]);

  Source.reset();
  EXPECT_EQ(Copy.UsedMarketplaces[13]->ID, 13);
  const TKTVRemoteDialProfile* Second = Copy.KTVRemoteDialProfiles[1];
  EXPECT_TRUE(Second->IsDefault);
  EXPECT_EQ(Second->PhoneName, QStringLiteral("Telefon 1"));
  EXPECT_EQ(Second->Host, QStringLiteral("192.168.0.11"));
  EXPECT_EQ(Second->Port, QStringLiteral("40401"));
  EXPECT_EQ(Second->PairingCode, QStringLiteral("P1"));
  EXPECT_EQ(Second->ConnectionCode, QStringLiteral("C1"));
  EXPECT_EQ(Second->DialMode, 2);
  EXPECT_FALSE(Copy.KTVRemoteDialProfiles[0]->IsDefault);
  EXPECT_EQ(Copy.KTVRemoteDialProfiles[0]->ConnectionCode, QStringLiteral("C0"));
  EXPECT_EQ(Copy.KTVRemoteDialProfiles[0]->DialMode, 1);
}

TEST(Properties, AssignAppendsSwitchesAndProfiles) {
  TProperties Source;
  FillSnapshot(Source);
  TProperties Target;
  FillSnapshot(Target);
  Target.Assign(&Source);
  EXPECT_EQ(Target.UsedMarketplaces.Count(), 2 * UsedMarketplaceCount);
  EXPECT_EQ(Target.KTVRemoteDialProfiles.Count(), 4);
  EXPECT_EQ(Target.UsedMarketplaces[14]->ID, 0);

  // Assigning a snapshot onto itself changes nothing.
  Source.Assign(&Source);
  EXPECT_EQ(Source.UsedMarketplaces.Count(), UsedMarketplaceCount);
  EXPECT_EQ(Source.KTVRemoteDialProfiles.Count(), 2);
}

TEST(Properties, AssignFromAnotherClassThrowsAndCopiesNothing) {
  TProperties P;
  TUsedMarketplace Switch(3, true);
  try {
    P.Assign(&Switch);
    FAIL() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a TUsedMarketplace to a TProperties"));
  }
  EXPECT_EQ(P.UsedMarketplaces.Count(), 0);
  EXPECT_THROW(P.Assign(nullptr), EConvertError);
}

TEST(Properties, SwitchIdsMapToMarketplaceCodes) {
  const TMarketPlaces Expected[UsedMarketplaceCount] = {
      TMarketPlaces(1),  TMarketPlaces(2),  TMarketPlaces(3),  TMarketPlaces(4),  TMarketPlaces(10),
      TMarketPlaces(5),  TMarketPlaces(6),  TMarketPlaces(11), TMarketPlaces(12), TMarketPlaces(13),
      TMarketPlaces(14), TMarketPlaces(15), TMarketPlaces(16), TMarketPlaces(17)};
  for (int Id = 0; Id < UsedMarketplaceCount; ++Id) {
    TMarketPlaces M = mpFlinkmarkt;
    ASSERT_TRUE(TryUsedMarketplaceToMarketPlace(Id, M)) << Id;
    EXPECT_EQ(int(M), int(Expected[Id])) << Id;
  }
  TMarketPlaces M = mpFlinkmarkt;
  EXPECT_TRUE(TryUsedMarketplaceToMarketPlace(4, M));
  EXPECT_EQ(M, mpFahrzeugverwaltung);
  EXPECT_TRUE(TryUsedMarketplaceToMarketPlace(7, M));
  EXPECT_EQ(M, mpAutoDe);
  EXPECT_TRUE(TryUsedMarketplaceToMarketPlace(13, M));
  EXPECT_EQ(M, mpGebrauchtwagen);
  M = mpFlinkmarkt;
  EXPECT_FALSE(TryUsedMarketplaceToMarketPlace(14, M));
  EXPECT_FALSE(TryUsedMarketplaceToMarketPlace(-1, M));
  EXPECT_EQ(M, mpFlinkmarkt);
}

int GFreedSwitches = 0;
class TCountedSwitch : public TUsedMarketplace {
public:
  using TUsedMarketplace::TUsedMarketplace;
  ~TCountedSwitch() override { ++GFreedSwitches; }
};

TEST(Properties, SwitchListOwnsItsItems) {
  GFreedSwitches = 0;
  TCountedSwitch Outsider(99, true);
  {
    TUsedMarketplaces List;
    for (int Id = 0; Id < 3; ++Id) List.Add(new TCountedSwitch(Id, Id == 1));
    EXPECT_EQ(List.Remove(&Outsider), -1);
    EXPECT_EQ(GFreedSwitches, 0);
    EXPECT_EQ(List.Count(), 3);
    EXPECT_EQ(Outsider.ID, 99);

    EXPECT_EQ(List.Remove(List[1]), 1);
    EXPECT_EQ(GFreedSwitches, 1);
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List[1]->ID, 2);
    EXPECT_THROW(List.Items(2), EListError);
    EXPECT_THROW(List.Items(-1), EListError);

    int Calls = 0;
    TUsedMarketplaces Empty;
    Empty.Sort([&](const TUsedMarketplace*, const TUsedMarketplace*) { return ++Calls, 0; });
    EXPECT_EQ(Calls, 0);
    List.Sort([](const TUsedMarketplace* A, const TUsedMarketplace* B) { return B->ID - A->ID; });
    EXPECT_EQ(List[0]->ID, 2);
    EXPECT_EQ(List[1]->ID, 0);
  }
  EXPECT_EQ(GFreedSwitches, 3);
}

TEST(Properties, SwitchAssign) {
  TUsedMarketplace A(5, true);
  TUsedMarketplace B;
  B.Assign(&A);
  EXPECT_EQ(B.ID, 5);
  EXPECT_TRUE(B.Checked);
  TProxySettings Proxy;
  EXPECT_THROW(B.Assign(&Proxy), EConvertError);
  EXPECT_EQ(B.ID, 5);
}

TEST(Properties, CarriersStartEmpty) {
  TLoginData L;
  EXPECT_TRUE(L.Username.isEmpty());
  EXPECT_TRUE(L.Password.isEmpty());
  EXPECT_FALSE(L.SavePassword || L.DoAutoLogin || L.LoginTimer);
  EXPECT_EQ(L.LoginTimerTime, 0);
  TTempData T;
  EXPECT_FALSE(T.TempData);
  TServerData S;
  EXPECT_TRUE(S.Server.isEmpty() && S.Alternative.isEmpty());
}

}  // namespace
