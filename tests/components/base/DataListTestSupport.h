#pragma once

// What the list-row tests share: a card painter that creates the objects the
// row model looks for, ads and searches that count their destructions, and
// a list model watched by QAbstractItemModelTester.

#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.VehicleTypes.h"
#include "components/base/datapainter_fmx.h"
#include "components/base/ktvdatalist_skins.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <memory>
#include <vector>

// Creates "BaseHeader", "PriceData", "PhoneData" and "PriceCheck" on ad
// cards (each can be left out) and a title on search cards; records its calls.
class TFakePainter : public TBaseDataPainter {
public:
  struct TCall {
    TDataMode DataMode;
    TViewMode ViewMode;
    bool EntryDeleted;
    QString CardID;
    int CardHeight;
  };
  std::vector<TCall> Calls;
  QStringList LeaveOut;

  void DoPaint(TCardLayout& ACard, TDataMode ADataMode, TViewMode AViewMode, const TKTVDataListModel& AList,
               TKTVDataEntry& ARow, bool AEntryDeleted) override {
    Calls.push_back({ADataMode, AViewMode, AEntryDeleted, ACard.ID, ACard.Height});
    const TKTVListSkin& Skin = AList.Theme() == pdtDark ? SkinDark : SkinLight;
    if (const TSearchEntry* Search = ARow.SearchesData()) {
      ACard.Title = Search->Name();
      return;
    }
    const TDataEntry* Ad = ARow.CarsData();
    if (Ad == nullptr) return;
    auto Add = [&](TCardObjectKind AKind, const char* AID) -> TCardObject* {
      if (LeaveOut.contains(QLatin1String(AID))) return nullptr;
      TCardObject O;
      O.Kind = AKind;
      O.ID = QLatin1String(AID);
      return &ACard.Add(O);
    };
    if (TCardObject* O = Add(coRectangle, "BaseHeader")) O->FillColor = O->StrokeColor = Skin.FBaseHeaderColor;
    if (TCardObject* O = Add(coText, "PriceData")) {
      O->Text = QString::number(Ad->Costs) + QStringLiteral(" €");
      O->TextColor = ARow.CostsChanged ? Skin.FPriceChangedTextColor : Skin.FGeneralDataColor;
    }
    if (TCardObject* O = Add(coText, "PhoneData")) {
      O->Text = QStringLiteral("Tel.: ") + Ad->Telephone.value(0);
      O->TextColor = Skin.FGeneralTextColor2;
    }
    Add(coImage, "PriceCheck");
    TCardObject Label;
    Label.Text = Ad->CarLabel;
    ACard.Add(Label);
  }
  void DrawMainData(QPainter&, const TCardLayout&, const TKTVDataListModel&, TKTVDataEntry&, const QRectF&,
                    TKTVDataListTheme) override {}
  void DrawCheckData(QPainter&, const TCardLayout&, const TKTVDataListModel&, TKTVDataEntry&, const QRectF&,
                     TKTVDataListTheme) override {}
  void DrawVehiclePicture(QPainter&, const TCardLayout&, TKTVDataEntry&, TKTVDataListTheme, const QPointF&,
                          double) override {}
};

// Counts the destructions of the ads and searches below.
inline int& FreedCount() {
  static int Count = 0;
  return Count;
}

template <typename TBase>
class TTracked : public TBase {
public:
  ~TTracked() override { ++FreedCount(); }
};

// A car ad (a class derived from the car class counts as a car).
inline std::unique_ptr<TKFZDataEntry> MakeCar(const QString& AIntID, int AID = 1, int ARankedID = -1) {
  auto Ad = std::make_unique<TTracked<TKFZDataEntry>>();
  Ad->IntID = AIntID;
  Ad->ID = AID;
  Ad->RankedID = ARankedID;
  Ad->CarLabel = QStringLiteral("Car ") + AIntID;
  return Ad;
}

// An empty ad of one of the eight vehicle types.
inline std::unique_ptr<TDataEntry> MakeAd(TSearchEntryType AType, const QString& AIntID = QStringLiteral("1"),
                                          int AID = 1) {
  std::unique_ptr<TDataEntry> Ad = VisitVehicleType(AType, [](auto ATraits) -> std::unique_ptr<TDataEntry> {
    return std::make_unique<TTracked<typename decltype(ATraits)::TData>>();
  });
  Ad->IntID = AIntID;
  Ad->ID = AID;
  return Ad;
}

inline std::unique_ptr<TSearchEntry> MakeSearch(const QString& AName, int AID) {
  auto Search = std::make_unique<TTracked<TKFZSearchEntry>>();
  Search->SetName(AName);
  Search->ID = AID;
  return Search;
}

// A list model in a view mode, with a fake painter and a fixed tick, under
// QAbstractItemModelTester (a broken model contract aborts the test run).
class TListModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    FreedCount() = 0;
    auto Fake = std::make_unique<TFakePainter>();
    Painter = Fake.get();
    Model.SetPainter(std::move(Fake));
    Model.SetTickSource([this] { return Tick; });
    Model.SetViewMode(vmKTV);
  }

  // The ad of row AIndex.
  TDataEntry* AdAt(int AIndex) const { return Model.Items()[AIndex]->TagObject()->CarsData(); }
  TKTVDataEntry* RowAt(int AIndex) const { return Model.Items()[AIndex]->TagObject(); }

  qint64 Tick = 5'000'000;
  TKTVDataListModel Model;
  QAbstractItemModelTester Tester{&Model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  TFakePainter* Painter = nullptr;
};
