// The settings dialog's pages, each made on its own over a bare window (no
// dialog, no data module, no settings file): every binding row shows the
// setting it names and writes it back, the settings a page handles on its
// own (marketplaces, auto-login delay, call application), the enabling rules
// of each page, and the dialog holding the pages in toolbar order with their
// rows. Offscreen.

#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QSet>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <functional>
#include <memory>

namespace {

// The window a page opens over, without a dialog around it.
class TBareHost final : public IPropertiesPageHost {
public:
  QWidget& PageWindow() override { return Window; }
  TTranslationHandling* PageTranslation() const override { return nullptr; }
  TPropertiesHandling* PageSettingsStore() const override { return nullptr; }

  QWidget Window;
};

struct TPageMaker {
  const char* Name;
  std::function<TPropertiesPage*(IPropertiesPageHost&)> Make;
};

const TPageMaker Pages[] = {
    {"tiGeneral", [](IPropertiesPageHost& H) -> TPropertiesPage* { return new TPropertiesPageGeneral(H); }},
    {"tiViewSettings", [](IPropertiesPageHost& H) -> TPropertiesPage* { return new TPropertiesPageAppearance(H); }},
    {"tiNotifications",
     [](IPropertiesPageHost& H) -> TPropertiesPage* { return new TPropertiesPageNotifications(H); }},
    {"tiTelecommunication", [](IPropertiesPageHost& H) -> TPropertiesPage* { return new TPropertiesPageTelecom(H); }},
    {"tiReporting", [](IPropertiesPageHost& H) -> TPropertiesPage* { return new TPropertiesPageReport(H); }},
    {"tiMisc", [](IPropertiesPageHost& H) -> TPropertiesPage* { return new TPropertiesPageAdvanced(H); }},
};

// A value of the row's setting unlike AFresh's that its control can show.
QVariant Different(const TPropertyBinding& B, const QVariant& AFresh) {
  switch (B.Kind) {
    case TBindingKind::CheckBox:
    case TBindingKind::Radio:
    case TBindingKind::Country: return !AFresh.toBool();
    case TBindingKind::Text: return QStringLiteral("t-") + QLatin1String(B.Property);
    case TBindingKind::IntegerText: return AFresh.toInt() == 8080 ? 3128 : 8080;
    case TBindingKind::ComboIndex:
      return (AFresh.toInt() + 1) % static_cast<QComboBox*>(B.Control)->count();
    case TBindingKind::Spin: {
      const int Min = static_cast<QSpinBox*>(B.Control)->minimum();
      return AFresh.toInt() == Min + 1 ? Min + 2 : Min + 1;
    }
  }
  return {};
}

// Whether the control shows AValue, read the way a user reads it.
bool Shows(const TPropertyBinding& B, const QVariant& AValue) {
  switch (B.Kind) {
    case TBindingKind::CheckBox:
    case TBindingKind::Radio: return static_cast<QAbstractButton*>(B.Control)->isChecked() == AValue.toBool();
    case TBindingKind::Country:
      return static_cast<QComboBox*>(B.Control)->currentText() ==
             (AValue.toBool() ? QStringLiteral("Deutschland") : QStringLiteral("Anderes Land"));
    case TBindingKind::Text: return static_cast<QLineEdit*>(B.Control)->text() == AValue.toString();
    case TBindingKind::IntegerText:
      return static_cast<QLineEdit*>(B.Control)->text() == QString::number(AValue.toInt());
    case TBindingKind::ComboIndex: return static_cast<QComboBox*>(B.Control)->currentIndex() == AValue.toInt();
    case TBindingKind::Spin: return static_cast<QSpinBox*>(B.Control)->value() == AValue.toInt();
  }
  return false;
}

TEST(SettingsPages, EachPagesRowsShowTheirSettingAndWriteItBack) {
  for (const TPageMaker& Maker : Pages) {
    SCOPED_TRACE(Maker.Name);
    TBareHost Host;
    TPropertiesPage* Page = Maker.Make(Host);
    EXPECT_EQ(Page->objectName(), QLatin1String(Maker.Name));
    ASSERT_FALSE(Page->Bindings().empty());

    // Every row of the page set unlike a fresh snapshot.
    TProperties Fresh;
    TProperties Set;
    for (const TPropertyBinding& B : Page->Bindings()) {
      const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(B.Property));
      ASSERT_NE(D, nullptr) << B.Property;
      EXPECT_TRUE(Page->isAncestorOf(B.Control)) << B.Property << ": a control of the page itself";
      D->Set(Set, Different(B, D->Get(Fresh)));
    }
    Page->Load(Set);
    for (const TPropertyBinding& B : Page->Bindings()) {
      const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(B.Property));
      EXPECT_TRUE(Shows(B, D->Get(Set))) << B.Property << " shows " << D->Get(Set).toString().toStdString();
    }

    // Saved into a fresh snapshot, each row brings its value back.
    TProperties Saved;
    Page->Save(Saved);
    for (const TPropertyBinding& B : Page->Bindings()) {
      const TSettingDescriptor* D = TProperties::FindDescriptor(QLatin1String(B.Property));
      EXPECT_EQ(D->Get(Saved), D->Get(Set)) << B.Property;
    }
  }
}

TEST(SettingsPages, TheCallApplicationIsOneFlagOfAllTheFlags) {
  bool TProperties::*const Shown[] = {
      &TProperties::UseDefaultCallApp, &TProperties::UseSkype,      &TProperties::UseFrizzix,
      &TProperties::UseKTVRemoteDial,  &TProperties::UseTelephone,  &TProperties::UseIndividual,
      &TProperties::UseFaceTime,
  };
  bool TProperties::*const Retired[] = {&TProperties::UsePhoner, &TProperties::UseCallTo, &TProperties::UseXLite};
  const struct {
    std::vector<bool TProperties::*> Stored;
    int Checked;  // the radio item loading picks
    int Chosen;   // the radio item then chosen and saved
  } Cases[] = {
      {{}, 0, 6},
      {{&TProperties::UseFaceTime, &TProperties::UseIndividual}, 5, 1},
      {{&TProperties::UseTelephone, &TProperties::UseFrizzix}, 2, 4},
      {{&TProperties::UseDefaultCallApp, &TProperties::UseSkype}, 0, 3},
      {{&TProperties::UseKTVRemoteDial, &TProperties::UseXLite}, 3, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Checked);
    TBareHost Host;
    TPropertiesPageTelecom Page(Host);
    TProperties Stored;
    Stored.UseDefaultCallApp = false;
    for (bool TProperties::*Flag : Case.Stored) Stored.*Flag = true;
    Stored.IndividualCallAppPath = QStringLiteral("/opt/dial/dialer.desktop");
    Page.Load(Stored);
    EXPECT_EQ(Page.rgCallApp()->checkedId(), Case.Checked);
    EXPECT_EQ(Page.Ctl<QLineEdit>("peElseCallApp")->text(), Stored.IndividualCallAppPath);

    Page.rgCallApp()->button(Case.Chosen)->setChecked(true);
    TProperties Saved;
    for (bool TProperties::*Flag : Shown) Saved.*Flag = true;
    for (bool TProperties::*Flag : Retired) Saved.*Flag = true;
    Page.Save(Saved);
    for (int I = 0; I < int(std::size(Shown)); ++I) EXPECT_EQ(Saved.*Shown[I], I == Case.Chosen) << I;
    for (bool TProperties::*Flag : Retired) EXPECT_FALSE(Saved.*Flag);
    EXPECT_EQ(Saved.IndividualCallAppPath, Stored.IndividualCallAppPath);
  }
}

TEST(SettingsPages, TheFirstPageKeepsMarketplacesAndTheLoginDelay) {
  TBareHost Host;
  TPropertiesPageGeneral Page(Host);
  ASSERT_EQ(Page.lbMarketplaces()->count(), UsedMarketplaceCount);
  // Switches in any order, one missing (5), one outside the list (20).
  TProperties Stored;
  for (const int Id : {13, 2, 0, 7, 20, 11})
    Stored.UsedMarketplaces.Add(new TUsedMarketplace(Id, Id != 7));
  for (const int Id : {1, 3, 4, 6, 8, 9, 10, 12}) Stored.UsedMarketplaces.Add(new TUsedMarketplace(Id, false));
  Stored.LoginTimer = true;
  Stored.LoginTimerTime = 9;
  Page.Load(Stored);
  for (int Row = 0; Row < UsedMarketplaceCount; ++Row) {
    const bool On = Row == 13 || Row == 2 || Row == 0 || Row == 11;
    EXPECT_EQ(Page.lbMarketplaces()->item(Row)->checkState(), On ? Qt::Checked : Qt::Unchecked) << Row;
  }
  Page.lbMarketplaces()->item(5)->setCheckState(Qt::Checked);
  Page.lbMarketplaces()->item(0)->setCheckState(Qt::Unchecked);

  // The popup's values count only through its "Ok".
  Page.pcmdAutoMoreClick();
  auto* Timer = Page.popAutoLoginExt()->findChild<QSpinBox*>(QStringLiteral("pseTimer"));
  auto* Enabled = Page.popAutoLoginExt()->findChild<QCheckBox*>(QStringLiteral("pchkEnableTimer"));
  ASSERT_TRUE(Timer && Enabled);
  EXPECT_EQ(Timer->value(), 9);
  EXPECT_TRUE(Enabled->isChecked());
  Timer->setValue(30);
  Page.popAutoLoginExt()->hide();
  TProperties Saved;
  Page.Save(Saved);
  EXPECT_TRUE(Saved.LoginTimer);
  EXPECT_EQ(Saved.LoginTimerTime, 9);
  Page.pcmdAutoMoreClick();
  Timer->setValue(30);
  Enabled->setChecked(false);
  Page.popAutoLoginExt()->findChild<QPushButton*>(QStringLiteral("sbAdvancedOk"))->click();
  EXPECT_FALSE(Page.popAutoLoginExt()->isVisible());
  TProperties Again;
  Page.Save(Again);
  EXPECT_FALSE(Again.LoginTimer);
  EXPECT_EQ(Again.LoginTimerTime, 30);

  // Every row saved, in row order.
  ASSERT_EQ(Saved.UsedMarketplaces.Count(), UsedMarketplaceCount);
  for (int Row = 0; Row < UsedMarketplaceCount; ++Row) {
    EXPECT_EQ(Saved.UsedMarketplaces.Items(Row)->ID, Row);
    EXPECT_EQ(Saved.UsedMarketplaces.Items(Row)->Checked, Row == 13 || Row == 2 || Row == 5 || Row == 11) << Row;
  }
}

// Each page's enabling rules, with the page alone: after loading (RunRules)
// and on each change.
TEST(SettingsPages, EachPagesRulesFollowTheirSources) {
  const struct {
    int Page;
    const char* Source;
    const char* Target;
    const char* Off = nullptr;  // a radio is unchecked by checking this one
  } Rules[] = {
      {TfrProperties::tiGeneral, "pchkAutoLogin", "pcmdAutoMore"},
      {TfrProperties::tiGeneral, "pchkEnableHotKeys", "sbHotKeyInfo"},
      {TfrProperties::tiGeneral, "chkEnableAutoGeoLocation", "cmdLocationInfo"},
      {TfrProperties::tiViewSettings, "pchkUserSound", "cmdUserSoundFile", "pchkDefaultSound"},
      {TfrProperties::tiNotifications, "pchkShowNotifications", "pchkDontShowDuringVisible"},
      {TfrProperties::tiTelecommunication, "pchkDUN", "peDUN"},
      {TfrProperties::tiTelecommunication, "rbCallApp5", "sbDeleteOther", "rbCallApp0"},
      {TfrProperties::tiTelecommunication, "pchkUseProxyServer", "peProxyPort"},
      {TfrProperties::tiReporting, "pchkUseLogo", "sbPreviewLogo"},
      {TfrProperties::tiReporting, "pchkUseSign", "sbCreateSignature"},
  };
  for (const auto& Rule : Rules) {
    SCOPED_TRACE(Rule.Source);
    TBareHost Host;
    std::unique_ptr<TPropertiesPage> Page(Pages[Rule.Page].Make(Host));
    auto* Source = Page->Ctl<QAbstractButton>(Rule.Source);
    auto* Target = Page->Ctl<QWidget>(Rule.Target);
    ASSERT_TRUE(Source && Target);
    // Checked or not; a radio is unchecked by checking the other one.
    auto Set = [&](bool AOn) {
      if (AOn || !Rule.Off) Source->setChecked(AOn);
      else Page->Ctl<QAbstractButton>(Rule.Off)->setChecked(true);
    };
    for (const bool On : {true, false}) {
      // A change runs the rule at once.
      Set(On);
      Set(!On);
      EXPECT_EQ(Target->isEnabled(), !On) << "after a change";
      {
        // Set without signals, as loading does: RunRules catches up.
        const QSignalBlocker Quiet(Source);
        const QSignalBlocker QuietOff(Rule.Off ? Page->Ctl<QAbstractButton>(Rule.Off) : nullptr);
        Set(On);
      }
      Page->RunRules();
      EXPECT_EQ(Target->isEnabled(), On) << "after RunRules";
    }
  }
  // Turning the proxy off turns its authentication off as well.
  TBareHost Host;
  TPropertiesPageTelecom Telecom(Host);
  Telecom.Ctl<QCheckBox>("pchkUseProxyServer")->setChecked(true);
  Telecom.Ctl<QCheckBox>("pchkUseAuth")->setChecked(true);
  EXPECT_TRUE(Telecom.Ctl<QWidget>("peProxyPassword")->isEnabled());
  Telecom.Ctl<QCheckBox>("pchkUseProxyServer")->setChecked(false);
  EXPECT_FALSE(Telecom.Ctl<QCheckBox>("pchkUseAuth")->isChecked());
  EXPECT_FALSE(Telecom.Ctl<QWidget>("peProxyPassword")->isEnabled());
}

// The dialog holds the pages in toolbar order, and its control table is the
// pages' rows, page by page.
TEST(SettingsPages, TheDialogHoldsThePagesInToolbarOrder) {
  TfrProperties Dialog;
  std::vector<TPropertyBinding> Rows;
  for (int I = 0; I < TfrProperties::PageCount; ++I) {
    TPropertiesPage& Page = Dialog.Page(I);
    EXPECT_EQ(Page.objectName(), QLatin1String(Pages[I].Name)) << I;
    EXPECT_EQ(Dialog.tcMain()->widget(I), &Page) << I;
    Rows.insert(Rows.end(), Page.Bindings().begin(), Page.Bindings().end());
  }
  ASSERT_EQ(Dialog.Bindings().size(), Rows.size());
  for (size_t I = 0; I < Rows.size(); ++I) {
    EXPECT_EQ(Dialog.Bindings()[I].Control, Rows[I].Control) << I;
    EXPECT_STREQ(Dialog.Bindings()[I].Property, Rows[I].Property) << I;
  }
  // No setting is edited by two controls.
  QSet<QString> Seen;
  for (const TPropertyBinding& B : Rows) {
    EXPECT_FALSE(Seen.contains(QLatin1String(B.Property))) << B.Property;
    Seen.insert(QLatin1String(B.Property));
  }
}

}  // namespace
