// EmojiLists: the window's work for ads whose titles carry 40 to 60 colour
// emoji (descriptions 100 to 300), each case the old way (/0: the style
// draws every cell, the toolkit's label-based balloon, an editor that drops
// its paragraph's shapes) beside the program's (/1: cells from shapes kept
// once, the balloon laid out once, the editor that keeps its shapes).
//  - Table/<step>: the vehicles table (300 ads, 1300 x 800): a repaint as
//    "Tabelle", a sort or a scroll cause it, the "Fahrzeug" column 16
//    pixels wider, and a new ad at the top; each with its paint.
//  - RankedNewAd: the price ranking's table (100 ads) with a new ad on top.
//  - Balloon: a new ad's balloon made, sized and painted;
//    BalloonLongTitle: the same for a title of 100,000 characters.
//  - DescriptionKey: a key typed at the end of the purchase confirmation's
//    description and the editor painted.
//  - ReportOpen (the program's way only): the purchase confirmation made,
//    its page recorded and painted.
// The label says whether the colour emoji font was there. Without it:
//   FONTCONFIG_FILE=bench/gui/no-emoji-fonts.conf build/bench/gui/varnok_gui_bench --benchmark_filter=EmojiLists
// Measured on the development machine (busy with other builds), ms per
// iteration, the old way / the program's, with the font and [without]:
//   table repaint 575 / 6.8 [22 / 9.2], wider column 579 / 7.2 [22 / 9.7],
//   scroll 562 / 10 [25 / 13], new ad 575 / 7.0 [28 / 12];
//   ranked table new ad 212 / 2.1 [11 / 3.2]; balloon 37 / 4.8 [0.8 / 0.2];
//   balloon for a title of 100,000 characters 14 (it laid out the whole
//   title in 2,033 ms before the balloon was bounded);
//   description key 67 / 38 [2.5 / 1.2]; purchase confirmation opened 50 [5.4].
// Goal: every step far under 200 ms; a new ad within a few times its cost
// without the font. A key still lays its paragraph out once (the font
// engine reads every emoji of it again).

#include "components/KTV.DataList.TableView.h"
#include "components/KTV.DataList.CellTexts.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "components/ktvdatalist_fmx.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "gui/KTV.GUI.TrayNotifier.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "gui/KTV.OSX.GUI.Panes.Ranked.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextCursor>

#include <memory>

namespace {

const QStringList Emoji = {
    QStringLiteral("🚗"), QStringLiteral("🚙"), QStringLiteral("🔥"), QStringLiteral("💰"), QStringLiteral("✨"),
    QStringLiteral("😀"), QStringLiteral("👍🏽"), QStringLiteral("👨‍👩‍👧‍👦"), QStringLiteral("🇩🇪"), QStringLiteral("1️⃣"),
    QStringLiteral("❤️"), QStringLiteral("☀️"), QStringLiteral("⛽"), QStringLiteral("🏎️"), QStringLiteral("🔧"),
    QStringLiteral("⭐"), QStringLiteral("💯"), QStringLiteral("✅"), QStringLiteral("🎉"), QStringLiteral("😍"),
};
const QStringList Words = {QStringLiteral("Golf"), QStringLiteral("TSI"), QStringLiteral("Scheckheft"),
                           QStringLiteral("TÜV neu"), QStringLiteral("Klima"), QStringLiteral("Navi"),
                           QStringLiteral("1. Hand"), QStringLiteral("Top Zustand"), QStringLiteral("AHK")};

QString EmojiText(quint32 ASeed, int ACount) {
  quint32 State = ASeed * 2654435761u + 12345u;
  auto Next = [&State](int AMax) {
    State = State * 1664525u + 1013904223u;
    return int((State >> 8) % quint32(AMax));
  };
  QString Text = Words[Next(int(Words.size()))];
  for (int Placed = 0; Placed < ACount;) {
    Text += QLatin1Char(' ');
    for (int Run = 1 + Next(4); Run > 0 && Placed < ACount; --Run, ++Placed) Text += Emoji[Next(int(Emoji.size()))];
    Text += QLatin1Char(' ') + Words[Next(int(Words.size()))];
  }
  return Text;
}

std::unique_ptr<TKFZDataEntry> EmojiCar(int ASeed) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->IntID = QStringLiteral("em-%1").arg(ASeed);
  Ad->ID = ASeed;
  Ad->CarLabel = EmojiText(quint32(ASeed), 40 + ASeed * 7 % 21);
  Ad->Description = EmojiText(quint32(ASeed) + 7919u, 100 + ASeed * 13 % 201);
  Ad->Date = EncodeDateTime(2024, 2, 1, 13, 0, 0) + ASeed / 1440.0;
  Ad->Costs = 5000 + ASeed * 37 % 20000;
  Ad->City = QStringLiteral("Leipzig");
  Ad->Postalcode = QStringLiteral("04109");
  Ad->Marketplace = mpEbay;
  Ad->SetRankedCosts(Ad->Costs * 1.3);
  return Ad;
}

void Label(benchmark::State& AState, bool AOurs) {
  const bool Font = QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"));
  AState.SetLabel(std::string(AOurs ? "shapes kept" : "old way") + (Font ? ", colour emoji font" : ", no emoji font"));
}

// The style's own cells: the old way.
void UseStyleCells(QAbstractItemView& AView) { AView.setItemDelegate(new QStyledItemDelegate(&AView)); }

struct TBenchTable {
  TKTVDataList List;
  int Next = 1000;
  explicit TBenchTable(bool AOurs) {
    TCellTexts::Clear();
    List.resize(1300, 800);
    List.SetShowDate(true);
    List.SetViewMode(vmKTVTable);
    for (int I = 1; I <= 300; ++I) List.AddDataEntry(EmojiCar(I), dmCars, false);
    if (!AOurs) UseStyleCells(*List.TableView());
    List.show();
    QApplication::processEvents();
  }
  QTableView& View() { return *List.TableView(); }
  void Paint() { View().viewport()->repaint(); }
};

// What a step costs: AStep, then the table's paint.
template <class F>
void TableStep(benchmark::State& AState, F AStep) {
  const bool Ours = AState.range(0) != 0;
  TBenchTable Bench(Ours);
  Bench.Paint();
  for (auto _ : AState) {
    AStep(Bench);
    Bench.Paint();
  }
  Label(AState, Ours);
}

void EmojiLists_Table_Repaint(benchmark::State& AState) {
  TableStep(AState, [](TBenchTable&) {});
}
void EmojiLists_Table_Widen(benchmark::State& AState) {
  int Step = 0;
  TableStep(AState, [&Step](TBenchTable& B) { B.View().setColumnWidth(2, 223 + 16 * (++Step % 20)); });
}
void EmojiLists_Table_Scroll(benchmark::State& AState) {
  TableStep(AState, [](TBenchTable& B) {
    QScrollBar& Bar = *B.View().verticalScrollBar();
    Bar.setValue(Bar.value() >= Bar.maximum() ? 0 : Bar.value() + 3);
  });
}
void EmojiLists_Table_NewAd(benchmark::State& AState) {
  TableStep(AState, [](TBenchTable& B) {
    auto Ad = EmojiCar(B.Next++);
    Ad->Date = EncodeDateTime(2025, 1, 1, 0, 0, 0) + B.Next / 1440.0;
    B.List.AddDataEntry(std::move(Ad), dmCars, true);
  });
}

void EmojiLists_RankedNewAd(benchmark::State& AState) {
  const bool Ours = AState.range(0) != 0;
  TCellTexts::Clear();
  TRankedTableView View(TRankedTableDesc::PriceRanking());
  View.resize(1300, 400);
  for (int I = 1; I <= 100; ++I) View.InsertAtTop(EmojiCar(I));
  if (!Ours) UseStyleCells(View);
  View.show();
  QApplication::processEvents();
  int Next = 1000;
  for (auto _ : AState) {
    View.InsertAtTop(EmojiCar(Next++));
    View.viewport()->repaint();
  }
  Label(AState, Ours);
}

void EmojiLists_Balloon(benchmark::State& AState) {
  const bool Ours = AState.range(0) != 0;
  int Seed = 1;
  for (auto _ : AState) {
    const QString Message = EmojiText(quint32(Seed++), 50) + QStringLiteral(" EZ: 03/2015 120.000  92 - Preis: 9.000 EUR");
    if (Ours) {
      TTrayBalloon Balloon(Message, QRect(), 0);
      Balloon.show();
      Balloon.repaint();
    } else {
      // What the toolkit's balloon does with its message: a label asked
      // for its size, wrapped, asked again, fixed to a third of the screen
      // at the height for that width, laid out and painted.
      QWidget Tip(nullptr, Qt::ToolTip);
      auto* Text = new QLabel(&Tip);
      Text->setText(Message);
      const int Limit = Tip.screen()->availableGeometry().width() / 3;
      if (Text->sizeHint().width() > Limit) {
        Text->setWordWrap(true);
        Text->sizeHint();
        Text->setFixedSize(Limit, Text->heightForWidth(Limit));
      }
      Tip.resize(Text->size() + QSize(16, 16));
      Tip.show();
      Tip.repaint();
    }
  }
  Label(AState, Ours);
}

// A balloon for a title of 100,000 characters of emoji and flags from
// outside: made, sized and painted. (The program's way only; a balloon
// that laid out the whole title took 2 s and grew 32,608 pixels tall.)
void EmojiLists_BalloonLongTitle(benchmark::State& AState) {
  int Seed = 1;
  for (auto _ : AState) {
    QString Message = EmojiText(quint32(Seed++), 60);
    while (Message.size() < 100000) Message += Message;
    Message.truncate(100000);
    if (Message.back().isHighSurrogate()) Message.chop(1);
    TTrayBalloon Balloon(Message, QRect(), 0);
    Balloon.show();
    Balloon.repaint();
  }
  Label(AState, true);
}

void EmojiLists_DescriptionKey(benchmark::State& AState) {
  const bool Ours = AState.range(0) != 0;
  std::unique_ptr<TReport> Report;
  std::unique_ptr<QPlainTextEdit> Plain;
  QPlainTextEdit* Edit = nullptr;
  auto Ad = EmojiCar(7);
  Ad->Description = EmojiText(11, 300);
  if (Ours) {
    // The purchase confirmation's own editor.
    Report = std::make_unique<TReport>();
    Report->fEntry = std::move(Ad);
    Report->resize(1000, 650);
    Report->show();
    Report->acMainEditExecute();
    Edit = Report->findChild<QPlainTextEdit*>(QStringLiteral("pmDesc"));
  } else {
    Plain = std::make_unique<QPlainTextEdit>();
    Plain->resize(480, 300);
    Plain->setPlainText(Ad->Description);
    Plain->show();
    Edit = Plain.get();
  }
  QApplication::processEvents();
  Edit->moveCursor(QTextCursor::End);
  for (auto _ : AState) {
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(Edit, &Key);
    Edit->viewport()->repaint();
  }
  Label(AState, Ours);
}

void EmojiLists_ReportOpen(benchmark::State& AState) {
  auto Ad = EmojiCar(7);
  Ad->Description = EmojiText(11, 300);
  for (auto _ : AState) {
    TReport Report;
    Report.fEntry = CopyDataEntry(*Ad);
    Report.resize(1000, 650);
    Report.show();
    Report.UM_INIT();
    Report.repaint();
  }
  Label(AState, true);
}

}  // namespace

BENCHMARK(EmojiLists_Table_Repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_Table_Widen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_Table_Scroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_Table_NewAd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_RankedNewAd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_Balloon)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_BalloonLongTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_DescriptionKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EmojiLists_ReportOpen)->Unit(benchmark::kMillisecond);
