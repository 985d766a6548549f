// One form of a seller's number wherever the program shows it (the card,
// the card under the table, the detail page, the purchase confirmation) and
// wherever it hands it to a telephone (the "tel:" and "callto:" links, the
// dealer's own program, the companion app's dial request): a number a
// telephone can call, with its country code or its trunk zero, never a "+"
// with a blank behind it. Also for the numbers the reply parser stores
// without their "+49".

#include "../engine/ParserTestSupport.h"

#include "app/KTV.App.Alerts.h"
#include "app/KTV.App.ReportData.h"
#include "components/KTV.DataList.CardView.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "components/ktvdatalist_fmx.h"
#include "core/KTV.PlatformServices.h"
#include "services/telecom/KTV.API.Telecommunication.Base.h"
#include "DataModuleFixture.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace {

using S = QString;

// The leading "+" and the digits: "Tel.: +49 171/1432667" -> "+491711432667".
QString Compact(const QString& AText) {
  QString Result;
  for (const QChar C : AText) {
    if (C >= u'0' && C <= u'9') Result += C;
    else if (C == u'+' && Result.isEmpty()) Result += C;
  }
  return Result;
}

class TRecordingStarter final : public IKTVRemoteDialStarter {
public:
  explicit TRecordingStarter(QStringList& APhones) : FPhones(APhones) {}
  bool MakeCall(const QString&, const QString&, const QString&, const QString& JSONData, int, int, bool,
                IDialReports&) override {
    FPhones << QString::fromStdString(nlohmann::json::parse(JSONData.toStdString()).at("phone").get<std::string>());
    return true;
  }

private:
  QStringList& FPhones;
};

class TSilentReports final : public IDialReports {
public:
  QObject* Context() override { return &FContext; }
  void InvalidPairingCode() override {}
  void CouldNotConnect() override {}
  void GotNewIP(const QString&, int, const QString&) override {}

private:
  QObject FContext;
};

// Where one ad's number shows.
struct TShown {
  QString Card;     // the card in the card view
  QString Preview;  // the card under the table
  QString Page;     // the detail page's "Telefon" row
  QString Report;   // the purchase confirmation's seller number
};

// What one call hands over.
struct TDialled {
  QString Tel;        // the "tel:" link of the desktop telephone
  QString Program;    // the argument of the dealer's own program ("Anderes")
  QString CallTo;     // the "callto:" link
  QString Companion;  // "phone" of the companion app's dial request
  bool Any = false;   // anything was handed over at all
};

class TTelephoneTest : public TParserFixture {
protected:
  void SetUp() override {
    TParserFixture::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);
  }
  void TearDown() override {
    TPlatformServices::SetProcessLauncher(nullptr);
    TParserFixture::TearDown();
  }

  // A car ad read from a data-server reply whose "telephone1" is APhone.
  std::unique_ptr<TDataEntry> ReadAd(const std::string& APhone) {
    TKFZDataParser Parser(1, HandOver);
    Parser.SetWalkPauseMs(0);
    _TObjectlist<TKFZSearchEntry> Searches;
    Searches.Add(OpenCarSearch(11).release());
    Receiver.Clear();
    EXPECT_TRUE(Parse(Parser, Reply(json::array({With(CarItem(1), {{"telephone1", APhone}})})), Searches));
    const auto& B = Batch();
    if (B.Ads.size() != 1) return nullptr;
    return CopyDataEntry(*B.Ads[0].Entry);
  }

  static std::unique_ptr<TDataEntry> CarWith(const QStringList& ANumbers) {
    auto Car = std::make_unique<TKFZDataEntry>();
    Car->IntID = S("4711");
    Car->CarLabel = S("VW Golf");
    Car->Marketplace = mpMobile;
    Car->Telephone = ANumbers;
    Car->SetURL(S("https://ads.example/4711"));
    return Car;
  }

  static TShown Shown(const TDataEntry& AAd) {
    TShown R;
    TKTVDataList List;
    List.resize(720, 420);
    List.SetTranslation(TKTVDataListLanguage());
    List.SetDataMode(dmCars);
    List.SetViewMode(vmKTV);
    List.AddDataEntry(CopyDataEntry(AAd), dmCars, false);
    if (const TCardObject* Phone = List.Items()[0]->TagObject()->Card.FindByID(S("PhoneData"))) R.Card = Phone->Text;
    List.SetViewMode(vmKTVTable);
    List.Model().SetDetailIndex(0);
    const TKTVDataListModel& Preview = List.DetailCard()->ListModel();
    EXPECT_EQ(Preview.rowCount(), 1);
    if (Preview.rowCount() == 1)
      if (const TCardObject* Phone = Preview.Items()[0]->TagObject()->Card.FindByID(S("PhoneData")))
        R.Preview = Phone->Text;
    const QString Page = RenderDataEntryHTML(AAd, false, false);
    const QString Row = S("<th>Telefon</th><td>");
    const qsizetype At = Page.indexOf(Row);
    EXPECT_GE(At, 0) << Page.toStdString();
    if (At >= 0) R.Page = Page.mid(At + Row.size(), Page.indexOf(S("</td>"), At + Row.size()) - At - Row.size());
    R.Report = AAd.Telephone.isEmpty() ? QString() : PrefixSellerNumber(AAd.Telephone.first(), AAd.Marketplace);
    return R;
  }

  // Calls the seller of AAd the four ways, as the data module does: the
  // number the settings choose, the dispatcher on a copy of the ad.
  TDialled Dial(const TDataEntry& AAd, bool AUseLandCode) {
    TDialled R;
    const QString Number = ChooseCallNumber(AAd.Telephone, 0);
    std::unique_ptr<TDataEntry> Ad = CopyDataEntry(AAd);
    const auto Place = [&](TProperties& ASettings) {
      ASettings.UseLandCode = AUseLandCode;
      TTelecomHandling Handling(ASettings);
      Handling.SetKTVRemoteDial([this] { return std::make_unique<TRecordingStarter>(CompanionPhones); }, &Reports);
      R.Any = Handling.MakeCall(Number, Ad.get(), -1) || R.Any;
    };
    const qsizetype URLsBefore = Launcher->URLs().size();
    TProperties Tel;
    Tel.UseDefaultCallApp = true;
    Place(Tel);
    TProperties CallTo;
    CallTo.UseDefaultCallApp = false;
    CallTo.UseCallTo = true;
    Place(CallTo);
    const QStringList URLs = Launcher->URLs().mid(URLsBefore);
    for (const QString& URL : URLs) {
      if (URL.startsWith(S("tel:"))) R.Tel = URL.mid(4);
      else if (URL.startsWith(S("callto:"))) R.CallTo = URL.mid(7);
      else ADD_FAILURE() << URL.toStdString();
    }
    const size_t StartsBefore = Launcher->Starts().size();
    TProperties Program;
    Program.UseDefaultCallApp = false;
    Program.IndividualCallAppPath = S("/opt/dialer");
    Place(Program);
    const auto Starts = Launcher->Starts();
    if (Starts.size() > StartsBefore) {
      EXPECT_EQ(Starts.back().Arguments.size(), 1);
      R.Program = Starts.back().Arguments.value(0);
    }
    CompanionPhones.clear();
    TProperties Companion;
    Companion.UseKTVRemoteDial = true;
    auto* Profile = new TKTVRemoteDialProfile;
    Profile->IsDefault = true;
    Profile->Host = S("10.0.0.1");
    Profile->Port = S("40500");
    Profile->PairingCode = S("PAIR");
    Profile->ConnectionCode = S("CODE");
    Companion.KTVRemoteDialProfiles.Add(Profile);
    Place(Companion);
    R.Companion = CompanionPhones.value(0);
    return R;
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TSilentReports Reports;
  QStringList CompanionPhones;
};

class TelephoneForm : public TTelephoneTest {};
class DialledNumber : public TTelephoneTest {};

TEST_F(TelephoneForm, TheSameNumberOnTheCardInTheTableOnThePageAndInTheDial) {
  const struct {
    QStringList Stored;
    const char* Number;  // "" for none
  } Cases[] = {
      {{S("+49 171 1432667")}, "+491711432667"},
      {{S("+ 169 7444079")}, "+1697444079"},
      {{S("0171/1432667")}, "+491711432667"},
      {{S("0043 1 234")}, "+431234"},
      {{}, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stored.join(S("|")).toStdString());
    const auto Ad = CarWith(C.Stored);
    const QString Number = QLatin1String(C.Number);
    const TShown Seen = Shown(*Ad);
    const TDialled Off = Dial(*Ad, false);
    const TDialled On = Dial(*Ad, true);
    if (Number.isEmpty()) {
      EXPECT_EQ(Seen.Card, S(" "));
      EXPECT_EQ(Seen.Preview, S(" "));
      EXPECT_EQ(Seen.Page, S("keine Angabe"));
      EXPECT_FALSE(Off.Any || On.Any);
      for (const TDialled& D : {Off, On})
        EXPECT_TRUE(D.Tel.isEmpty() && D.Program.isEmpty() && D.CallTo.isEmpty() && D.Companion.isEmpty());
      continue;
    }
    for (const QString& Text : {Seen.Card, Seen.Preview, Seen.Page, Seen.Report}) {
      EXPECT_EQ(Compact(Text), Number) << Text.toStdString();
      EXPECT_FALSE(Text.contains(S("+ "))) << Text.toStdString();
      EXPECT_FALSE(Text.contains(S("(0)"))) << Text.toStdString();
    }
    EXPECT_TRUE(Seen.Card.startsWith(S("Tel.: +")));
    EXPECT_EQ(Seen.Preview, Seen.Card);
    EXPECT_EQ(S("Tel.: ") + Seen.Page, Seen.Card);
    // Handed over: the same digits behind "+", or behind "00" where the
    // country-code setting asks for it.
    EXPECT_EQ(Off.Tel, Number);
    EXPECT_EQ(Off.Program, Number);
    EXPECT_EQ(Off.Companion, Number);
    EXPECT_EQ(On.Tel, Number);
    EXPECT_EQ(On.Program, Number);
    EXPECT_EQ(On.Companion, S("00") + Number.mid(1));
    EXPECT_EQ(On.CallTo, S("00") + Number.mid(1));
    // callto without the setting: a German number with its trunk zero.
    EXPECT_EQ(Off.CallTo, Number.startsWith(S("+49")) ? S("0") + Number.mid(3) : Number);
  }
}

TEST_F(DialledNumber, ANumberReadFromTheDataServerIsShownAndDialledCallable) {
  const struct {
    const char* Sent;
    QStringList Callable;  // each form it may take: with "+", with "00", with the trunk zero
  } Cases[] = {
      {"+49 167 8210839", {S("+491678210839"), S("00491678210839"), S("01678210839")}},
      {"0167 8210839", {S("+491678210839"), S("00491678210839"), S("01678210839")}},
      {"+43 1 234 5678", {S("+4312345678"), S("004312345678")}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Sent);
    const std::unique_ptr<TDataEntry> Ad = ReadAd(C.Sent);
    ASSERT_NE(Ad, nullptr);
    ASSERT_EQ(Ad->Telephone.size(), 1);
    // The stored form stays as the reply parser makes it.
    if (QLatin1String(C.Sent) == QLatin1String("+49 167 8210839")) {
      EXPECT_EQ(Ad->Telephone.first(), S(" 167 8210839"));
    }
    const QString International = C.Callable.first();

    const TShown Seen = Shown(*Ad);
    for (const QString& Text : {Seen.Card, Seen.Preview, Seen.Page, Seen.Report}) {
      EXPECT_EQ(Compact(Text), International) << Text.toStdString();
      EXPECT_FALSE(Text.contains(S("+ "))) << Text.toStdString();
    }
    for (const bool UseLandCode : {false, true}) {
      SCOPED_TRACE(UseLandCode ? "with the country code" : "without the country code");
      const TDialled D = Dial(*Ad, UseLandCode);
      EXPECT_TRUE(D.Any);
      for (const QString& Handed : {D.Tel, D.Program, D.CallTo, D.Companion}) {
        EXPECT_TRUE(C.Callable.contains(Handed)) << Handed.toStdString();
      }
      EXPECT_EQ(D.Tel, International);
      EXPECT_EQ(D.Companion, UseLandCode ? S("00") + International.mid(1) : International);
    }
  }
}

}  // namespace
