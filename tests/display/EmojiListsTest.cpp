// 300 ads whose titles carry 40 to 60 colour emoji (their descriptions 100
// to 300) in the signed-in window, with the colour emoji font that dealers'
// desktops carry: what the dealer does with them through the X server
// never keeps the window thread from answering for more than 200 ms, and a
// new ad costs the window no more than a few times what it costs without
// the font.
//
// The dealer's steps: "Tabelle" clicked, a click on the "Fahrzeug" header
// (the rows sorted by title), that column widened by a drag of its edge, 100
// notches of the wheel over the table, the purchase confirmation opened from
// "Extras", "Bearbeiten" clicked and keys typed into its description.
// New ads: in the table as the intake lists them, in the price ranking's
// table as the poller hands them over, and with a balloon of the tray for
// each (on a tray that docks the program's icon).
//
// Measured by the window thread's silences (TWindowThreadProbe: the time it
// waited for a processor on a busy machine does not count) and by its
// processor time per new ad. The same run without the font is this test in
// a child process whose fontconfig rejects the font (FONTCONFIG_FILE); the
// child writes its figures to a file and the parent compares.
//
// With the toolkit's own cell drawing each of the dealer's table steps held
// the window 600 to 1,100 ms on a two-core machine; a new ad in the table
// cost 20 times what it costs without the font.

#include "ListPaneDisplayTest.h"
#include "WindowThreadProbe.h"
#include "XWindows.h"

#include "app/KTV.App.ResultIntake.h"
#include "app/KTV.App.RankedVehiclesModel.h"
#include "components/KTV.DataList.TableView.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "components/ktvexpender.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.PlatformServices.h"
#include "gui/KTV.App.SheetForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.GUI.TrayNotifier.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "gui/KTV.OSX.GUI.Panes.PriceRanking.h"
#include "gui/KTV.OSX.GUI.Panes.Ranked.h"
#include "gui/uMain.h"
#include "storage/KTV.Data.Properties.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// The longest the window thread may go without answering.
constexpr long long StepBoundMs = 200;
// A new ad may cost the window this many times what it costs without the
// font (the toolkit's cells: twenty times and more in the table)...
constexpr double PerAdFactor = 4.0;
// ... and this much beyond, in milliseconds, for the balloon's and the
// row's own text, which are shaped once.
constexpr double PerAdSlackMs = 3.0;

constexpr int AdCount = 300;
constexpr const char* EmojiFamily = "Noto Color Emoji";
// Set in the child that runs without the font: the file its figures go to.
constexpr const char* FiguresVariable = "VARNOK_EMOJI_FIGURES";

// Emoji of every kind an ad carries: beyond the basic plane, with skin
// tones, joined families, flags, keycaps, in emoji presentation.
const QStringList Emoji = {
    u"🚗"_s, u"🚙"_s, u"🔥"_s, u"💰"_s, u"✨"_s, u"😀"_s, u"👍🏽"_s, u"👨‍👩‍👧‍👦"_s, u"🇩🇪"_s, u"1️⃣"_s,
    u"❤️"_s, u"☀️"_s, u"⛽"_s, u"🏎️"_s, u"🛞"_s, u"🔧"_s, u"⭐"_s, u"💯"_s, u"✅"_s, u"🎉"_s,
    u"🚘"_s, u"🛻"_s, u"😍"_s, u"🤩"_s, u"💎"_s, u"🏁"_s, u"📞"_s, u"👌🏻"_s, u"🇦🇹"_s, u"🧰"_s,
};
const QStringList Words = {
    u"Golf"_s, u"TSI"_s, u"Scheckheft"_s, u"TÜV neu"_s, u"Klima"_s, u"Navi"_s, u"1. Hand"_s,
    u"Top Zustand"_s, u"AHK"_s, u"Sitzheizung"_s, u"8-fach bereift"_s, u"Xenon"_s, u"VB"_s,
};

// ACount emoji in runs of one to four between words, the same for the same
// ASeed.
QString EmojiText(quint32 ASeed, int ACount) {
  quint32 State = ASeed * 2654435761u + 12345u;
  auto Next = [&State](int AMax) {
    State = State * 1664525u + 1013904223u;
    return int((State >> 8) % quint32(AMax));
  };
  QString Text = Words[Next(int(Words.size()))];
  for (int Placed = 0; Placed < ACount;) {
    Text += u' ';
    for (int Run = 1 + Next(4); Run > 0 && Placed < ACount; --Run, ++Placed) Text += Emoji[Next(int(Emoji.size()))];
    Text += u' ' + Words[Next(int(Words.size()))];
  }
  return Text;
}

QString Title(int ASeed) { return EmojiText(quint32(ASeed), 40 + ASeed * 7 % 21); }
QString Description(int ASeed) { return EmojiText(quint32(ASeed) + 7919u, 100 + ASeed * 13 % 201); }

// The processor time of the calling thread, in milliseconds.
double ThreadMs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) * 1000.0 + double(T.tv_nsec) / 1e6;
}

// A system tray of the test's own on the X server, as a desktop's panel
// holds one: it owns the screen's tray selection and docks the icons that
// ask (the window goes into the tray, at the screen's bottom right).
class TFakeTray {
public:
  TFakeTray() {
    xcb_connection_t* C = XWindows::Connection();
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    FWindow = xcb_generate_id(C);
    const uint32_t Values[] = {Screen->black_pixel, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(C, XCB_COPY_FROM_PARENT, FWindow, Screen->root, Screen->width_in_pixels - 60,
                      Screen->height_in_pixels - 30, 56, 28, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, Values);
    xcb_map_window(C, FWindow);
    FOpcode = XWindows::Atom("_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t Selection = XWindows::Atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(C, FWindow, Selection, XCB_CURRENT_TIME);
    // Tells the clients that a tray is there (MANAGER on the root window).
    xcb_client_message_event_t Manager{};
    Manager.response_type = XCB_CLIENT_MESSAGE;
    Manager.format = 32;
    Manager.window = Screen->root;
    Manager.type = XWindows::Atom("MANAGER");
    Manager.data.data32[0] = XCB_CURRENT_TIME;
    Manager.data.data32[1] = Selection;
    Manager.data.data32[2] = FWindow;
    xcb_send_event(C, 0, Screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&Manager));
    xcb_flush(C);
  }
  ~TFakeTray() {
    xcb_destroy_window(XWindows::Connection(), FWindow);
    xcb_flush(XWindows::Connection());
  }
  // Docks the icons that asked since; how many are docked.
  int Serve() {
    xcb_connection_t* C = XWindows::Connection();
    while (xcb_generic_event_t* E = xcb_poll_for_event(C)) {
      if ((E->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* M = reinterpret_cast<const xcb_client_message_event_t*>(E);
        // SYSTEM_TRAY_REQUEST_DOCK: the icon's window in the third word.
        if (M->type == FOpcode && M->data.data32[1] == 0) {
          const xcb_window_t Icon = M->data.data32[2];
          xcb_reparent_window(C, Icon, FWindow, 2, 2);
          const uint32_t Size[] = {24, 24};
          xcb_configure_window(C, Icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, Size);
          xcb_map_window(C, Icon);
          ++FDocked;
        }
      }
      std::free(E);
    }
    xcb_flush(C);
    return FDocked;
  }

private:
  xcb_window_t FWindow = 0;
  xcb_atom_t FOpcode = 0;
  int FDocked = 0;
};

// The balloon of the tray shown now, the toolkit's or the program's; null
// when none is.
QWidget* ShownBalloon() {
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->isVisible() && (W->inherits("QBalloonTip") || W->objectName() == u"TrayBalloon"_s)) return W;
  return nullptr;
}

// What a balloon says: its labels' texts or its accessible name.
QString BalloonText(QWidget* ABalloon) {
  QStringList Texts;
  for (QLabel* L : ABalloon->findChildren<QLabel*>())
    if (!L->text().isEmpty()) Texts << L->text();
  return Texts.isEmpty() ? ABalloon->accessibleName() : Texts.join(u'\n');
}

}  // namespace

class EmojiLists : public TListPaneDisplayTest {
protected:
  void SetUp() override {
    TListPaneDisplayTest::SetUp();
    FChild = !qEnvironmentVariableIsEmpty(FiguresVariable);
    const bool HasFont = QFontDatabase::families().contains(QLatin1String(EmojiFamily));
    // The purchase confirmation's sheet, as the program registers it.
    TSheetForms::Register(QLatin1String(TReport::staticMetaObject.className()), ReportSheetClass());
    if (FChild) ASSERT_FALSE(HasFont) << "the run without the font still has it";
    else ASSERT_TRUE(HasFont) << "the colour emoji font (fonts-noto-color-emoji) is not installed";
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TPlatformServices::SetDesktopNotifier(nullptr);
    TListPaneDisplayTest::TearDown();
    TSheetForms::Unregister(QLatin1String(TReport::staticMetaObject.className()));
  }

  TKTVDataList& Cars() { return *L(lgVehicles, 0); }
  TKTVDataListTable& Table() { return *Cars().TableView(); }

  std::unique_ptr<TDataEntry> EmojiAd(int ASeed) {
    std::unique_ptr<TDataEntry> Ad = NewDataEntry(sePKW);
    Ad->IntID = u"em-%1"_s.arg(ASeed);
    Ad->ID = 100000 + ASeed;
    Ad->CarLabel = Title(ASeed);
    Ad->Description = Description(ASeed);
    Ad->City = u"Leipzig"_s;
    Ad->Postalcode = u"04109"_s;
    Ad->Costs = 5000 + ASeed * 37 % 20000;
    Ad->Marketplace = mpMobile;
    Ad->Date = Clock.Now() - (AdCount - ASeed % AdCount) / 1440.0;
    Ad->SetURL(u"https://suchen.mobile.de/fahrzeuge/details.html?id=em%1"_s.arg(ASeed));
    return Ad;
  }

  // The window at 1300 x 900 on the vehicles pane's cards, with the 300 ads.
  void Open(const QByteArray& AConfig = {}) {
    if (!AConfig.isEmpty()) WriteConfig(AConfig);
    Start(Appearances[0]);
    Resize(1300, 900);
    ShowPane(PaneBars[0]);
    for (int I = 1; I <= AdCount; ++I) Cars().AddDataEntry(EmojiAd(I), dmCars, true);
    Settle();
    ASSERT_EQ(Cars().Items().Count(), AdCount);
  }

  // Runs AStep (the dealer's input), then serves the window until ADone
  // holds and what it posted is done; the window thread's longest silence
  // meanwhile, also noted under AName.
  long long Step(const std::string& AName, const std::function<void()>& AStep, const std::function<bool()>& ADone) {
    TWindowThreadProbe Probe;
    AStep();
    EXPECT_TRUE(ServeEventsUntil(ADone, SettleMs)) << AName << ": the window did not get there";
    Settle();
    ServeEventsFor(60);
    Probe.Stop();
    const long long Gap = Probe.LongestGapMs();
    Note(AName + " longest silence ms", double(Gap));
    EXPECT_LT(Gap, StepBoundMs) << AName << ": " << Probe.GapsOver(StepBoundMs);
    return Gap;
  }

  // A figure: printed, and kept for the parent when this is the child.
  void Note(const std::string& AName, double AValue) {
    std::printf("[figure] %s%s: %.1f\n", FChild ? "without the font, " : "", AName.c_str(), AValue);
    FFigures[AName] = AValue;
  }

  // Hands ads over as the car stream does, one at a time, each once the
  // intake has listed the one before and the window has drawn it; the
  // window thread's processor time per ad from ASeed on (after AWarm ads
  // not counted), and its longest silence.
  double Arrive(int AFirstSeed, int ACount, int AWarm, long long& ALongestGap,
                const std::function<void()>& AAfterEach = {}) {
    double Spent = 0;
    TWindowThreadProbe Probe;
    for (int I = 0; I < AWarm + ACount; ++I) {
      const double Start = ThreadMs();
      _TObjectlist<TParserData> Batch;
      std::unique_ptr<TDataEntry> Ad = EmojiAd(AFirstSeed + I);
      Ad->Date = Clock.Now();
      const QString Id = Ad->IntID;
      TDataThreadNotify Notify;
      Notify.VehicleType = sePKW;
      Batch.Add(std::make_unique<TParserData>(std::move(Ad), Notify));
      DM().UMNEW_DATA_ENTRY(Batch);
      EXPECT_TRUE(ServeEventsUntil(
          [&] { return DM().Intake()->PendingJobs() == 0 && Cars().GetNodeByIntID(Id) >= 0; }, SettleMs))
          << Id.toStdString() << " was not listed";
      ServePostedSoFar();
      if (AAfterEach) AAfterEach();
      if (I >= AWarm) Spent += ThreadMs() - Start;
    }
    Probe.Stop();
    ALongestGap = Probe.LongestGapMs();
    EXPECT_LT(ALongestGap, StepBoundMs) << Probe.GapsOver(StepBoundMs);
    return Spent / ACount;
  }

  // The figures of the same run without the font: this test in a child
  // process whose fontconfig rejects the font.
  std::map<std::string, double> WithoutTheFont() {
    std::map<std::string, double> Figures;
    QTemporaryDir Dir;
    const QString Config = Dir.filePath(u"fonts.conf"_s);
    WriteTestFile(Config, QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><pattern><patelt name="family"><string>)") +
                              EmojiFamily + R"(</string></patelt></pattern></rejectfont></selectfont>
</fontconfig>
)");
    const QString Out = Dir.filePath(u"figures.json"_s);
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(u"FONTCONFIG_FILE"_s, Config);
    Env.insert(QLatin1String(FiguresVariable), Out);
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto* Info = testing::UnitTest::GetInstance()->current_test_info();
    Child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=%1.%2"_s.arg(QLatin1String(Info->test_suite_name()), QLatin1String(Info->name()))});
    EXPECT_TRUE(Child.waitForFinished(240000)) << "the run without the font did not end";
    EXPECT_EQ(Child.exitCode(), 0) << "the run without the font failed";
    const QJsonObject Read = QJsonDocument::fromJson(ReadTestFile(Out)).object();
    for (auto It = Read.begin(); It != Read.end(); ++It) Figures[It.key().toStdString()] = It.value().toDouble();
    return Figures;
  }
  // In the child: the figures into the parent's file.
  void HandFiguresOver() {
    QJsonObject Out;
    for (const auto& [Name, Value] : FFigures) Out.insert(QString::fromStdString(Name), Value);
    WriteTestFile(qEnvironmentVariable(FiguresVariable), QJsonDocument(Out).toJson());
  }

  bool FChild = false;
  std::map<std::string, double> FFigures;
};

TEST_F(EmojiLists, TheTableSortWidthAndWheelNeverSilenceTheWindow) {
  if (FChild) GTEST_SKIP() << "measured with the font only";
  Open();
  ASSERT_EQ(Cars().ViewMode(), vmKTV);

  // "Tabelle": the table replaces the cards.
  Step("Tabelle", [&] { Click(Named(PaneBars[0].Table)); },
       [&] { return Cars().ViewMode() == vmKTVTable && Cars().TableView() && Cars().TableView()->isVisible(); });
  ASSERT_EQ(Cars().ViewMode(), vmKTVTable);
  TKTVDataListTable& View = Table();
  QHeaderView& Header = *View.horizontalHeader();
  int Column = -1;
  for (int C = 0; C < View.ListModel()->columnCount(); ++C)
    if (View.ListModel()->GetColumnName(C) == u"Fahrzeug"_s) Column = C;
  ASSERT_GE(Column, 0);

  // A click on "Fahrzeug": the rows sorted by their titles.
  Step("sort by Fahrzeug",
       [&] {
         QPoint At;
         ASSERT_TRUE(XTestInput::PointOn(
             Header.viewport(), At,
             QPoint(Header.sectionViewportPosition(Column) + Header.sectionSize(Column) / 2, Header.height() / 2)));
         ASSERT_TRUE(XTestInput::ClickAt(At));
       },
       [&] { return View.ListModel()->SortColumn() == Column; });
  EXPECT_EQ(View.ListModel()->SortColumn(), Column);
  const QString First = Cars().Items()[0]->TagObject()->CarsData()->CarLabel;
  const QString Last = Cars().Items()[AdCount - 1]->TagObject()->CarsData()->CarLabel;
  EXPECT_NE(First, Last);

  // Its edge dragged 160 pixels to the right in steps, as a hand does.
  const int Before = View.columnWidth(Column);
  Step("widen Fahrzeug",
       [&] {
         QPoint Edge;
         ASSERT_TRUE(XTestInput::PointOn(
             Header.viewport(), Edge,
             QPoint(Header.sectionViewportPosition(Column) + Header.sectionSize(Column) - 1, Header.height() / 2)));
         ASSERT_TRUE(XTestInput::MoveTo(Edge));
         ASSERT_TRUE(XTestInput::Press());
         for (int Dx = 16; Dx <= 160; Dx += 16) {
           ASSERT_TRUE(XTestInput::MoveTo(Edge + QPoint(Dx, 0)));
           ServeEventsUntil([&] { return View.columnWidth(Column) >= Before + Dx - 2; }, 2000);
         }
         ASSERT_TRUE(XTestInput::Release());
       },
       [&] { return View.columnWidth(Column) >= Before + 150; });
  EXPECT_GE(View.columnWidth(Column), Before + 150);

  // 100 notches of the wheel over the rows: down, then back up.
  QScrollBar& Bar = *View.verticalScrollBar();
  QPoint Over;
  ASSERT_TRUE(XTestInput::PointOn(View.viewport(), Over));
  int Turned = 0;
  Step("100 wheel notches",
       [&] {
         for (int N = 0; N < 100; ++N) {
           const int Was = Bar.value();
           const int Notch = N < 50 ? 1 : -1;
           ASSERT_TRUE(XTestInput::WheelAt(Over, Notch));
           if (ServeEventsUntil([&] { return Bar.value() != Was; }, SettleMs)) ++Turned;
         }
       },
       [] { return true; });
  EXPECT_EQ(Turned, 100) << "notches that did not scroll";
  EXPECT_EQ(Bar.value(), Bar.minimum());
}

TEST_F(EmojiLists, NewAdsCostTheWindowAFewTimesWhatTheyCostWithoutTheFont) {
  Open();
  constexpr int Warm = 3;
  constexpr int Counted = 20;
  long long Gap = 0;

  // The table as the intake lists new ads: each goes to the top.
  Click(Named(PaneBars[0].Table));
  ASSERT_TRUE(ServeEventsUntil([&] { return Cars().ViewMode() == vmKTVTable; }, SettleMs));
  Settle();
  const double TablePerAd = Arrive(1000, Counted, Warm, Gap);
  Note("table: window ms per new ad", TablePerAd);
  Note("table: longest silence ms", double(Gap));
  EXPECT_EQ(Cars().Items()[0]->TagObject()->CarsData()->IntID, u"em-%1"_s.arg(1000 + Warm + Counted - 1));

  // The price ranking's table as the poller hands rated ads over.
  TKTVExpander* Menu = W().Expander(W().PriceRankingPane().Desc().MenuTag);
  ASSERT_NE(Menu, nullptr);
  if (Menu->isVisible()) Click(Menu);
  else W().PriceRankingPane().MenuClick();
  Settle();
  ASSERT_EQ(W().CurrentTab(), tPriceRanking);
  TRankedVehiclesModel& Ranked = DM().RankedCars();
  for (int I = 0; I < 100; ++I) DM().AddRankingEntry(EmojiAd(2000 + I));
  Settle();
  double RankedSpent = 0;
  {
    TWindowThreadProbe Probe;
    for (int I = 0; I < Warm + Counted; ++I) {
      const double Start = ThreadMs();
      std::unique_ptr<TDataEntry> Ad = EmojiAd(2100 + I);
      Ad->SetRankedCosts(Ad->Costs * 1.3);
      // As the poller's hand-over arrives: queued to the window thread.
      QMetaObject::invokeMethod(
          qApp, [this, A = std::shared_ptr<TDataEntry>(std::move(Ad))]() mutable {
            DM().AddRankingEntry(CopyDataEntry(*A));
          },
          Qt::QueuedConnection);
      const int Rows = Ranked.rowCount();
      EXPECT_TRUE(ServeEventsUntil([&] { return Ranked.rowCount() > Rows; }, SettleMs));
      ServePostedSoFar();
      if (I >= Warm) RankedSpent += ThreadMs() - Start;
    }
    Probe.Stop();
    Note("ranked table: longest silence ms", double(Probe.LongestGapMs()));
    EXPECT_LT(Probe.LongestGapMs(), StepBoundMs) << Probe.GapsOver(StepBoundMs);
  }
  Note("ranked table: window ms per new ad", RankedSpent / Counted);
  EXPECT_TRUE(W().PriceRankingPane().View().isVisible());

  if (FChild) {
    HandFiguresOver();
    return;
  }
  const std::map<std::string, double> Without = WithoutTheFont();
  for (const char* Place : {"table", "ranked table"}) {
    const std::string Name = std::string(Place) + ": window ms per new ad";
    ASSERT_TRUE(Without.count(Name)) << Name;
    const double With = FFigures[Name];
    const double Base = Without.at(Name);
    std::printf("[figure] %s: %.1f ms with the font, %.1f ms without (%.1f times)\n", Name.c_str(), With, Base,
                With / std::max(Base, 0.1));
    EXPECT_LE(With, PerAdFactor * Base + PerAdSlackMs) << Name << " with the font, " << Base << " without";
  }
}

TEST_F(EmojiLists, EachNewAdsBalloonCostsTheWindowAFewTimesWhatItCostsWithoutTheFont) {
  // A desktop with a tray and no notification server: the tray's balloons,
  // by the program's icon (which the program sets at its start).
  std::optional<TFakeTray> Tray(std::in_place);
  QPixmap Icon(22, 22);
  Icon.fill(Qt::darkBlue);
  const QIcon Before = QGuiApplication::windowIcon();
  QGuiApplication::setWindowIcon(QIcon(Icon));
  auto Notifier = std::make_shared<TTrayNotifier>();
  TPlatformServices::SetDesktopNotifier(Notifier);
  Open("[general]\nshownotifications=1\ndontshowduringvisible=0\n");
  // The dealer works in the price ranking; the balloons tell him of new cars.
  W().PriceRankingPane().MenuClick();
  Settle();
  constexpr int Warm = 3;
  constexpr int Counted = 15;
  QString Shown;
  int Balloons = 0;
  long long Gap = 0;
  const double PerAd = Arrive(3000, Counted, Warm, Gap, [&] {
    Tray->Serve();
    const QString Label = Cars().Items()[0]->TagObject()->CarsData()->CarLabel;
    QWidget* Balloon = nullptr;
    EXPECT_TRUE(ServeEventsUntil([&] { return (Balloon = ShownBalloon()) && BalloonText(Balloon).startsWith(Label); },
                                 SettleMs))
        << "no balloon tells of " << Label.toStdString();
    ServePostedSoFar();
    if (Balloon) {
      Shown = BalloonText(Balloon);
      ++Balloons;
    }
  });
  Note("balloons: window ms per new ad", PerAd);
  Note("balloons: longest silence ms", double(Gap));
  EXPECT_EQ(Balloons, Warm + Counted);
  EXPECT_GE(Tray->Serve(), 1) << "the tray docked no icon";

  // The dealer clicks the last balloon (which goes as the button goes
  // down): the new car's list opens.
  QWidget* Balloon = ShownBalloon();
  ASSERT_NE(Balloon, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Balloon));
  ASSERT_TRUE(XTestInput::Click(Balloon));
  EXPECT_TRUE(ServeEventsUntil([&] { return W().CurrentTab() == tiVehicles; }, SettleMs))
      << "a click on the balloon did not open the list of the new car";
  EXPECT_EQ(ShownBalloon(), nullptr);
  QGuiApplication::setWindowIcon(Before);

  if (FChild) {
    HandFiguresOver();
    return;
  }
  Tray.reset();
  const std::map<std::string, double> Without = WithoutTheFont();
  const std::string Name = "balloons: window ms per new ad";
  ASSERT_TRUE(Without.count(Name)) << Name;
  const double Base = Without.at(Name);
  std::printf("[figure] %s: %.1f ms with the font, %.1f ms without (%.1f times)\n", Name.c_str(), PerAd, Base,
              PerAd / std::max(Base, 0.1));
  EXPECT_LE(PerAd, PerAdFactor * Base + PerAdSlackMs) << "with the font, " << Base << " without";
}

TEST_F(EmojiLists, ThePurchaseConfirmationOpensAndTakesKeysWithoutSilencingTheWindow) {
  if (FChild) GTEST_SKIP() << "measured with the font only";
  Open();
  Click(Named(PaneBars[0].Table));
  ASSERT_TRUE(ServeEventsUntil([&] { return Cars().ViewMode() == vmKTVTable; }, SettleMs));
  Settle();
  // The first row selected by a click on its title.
  TKTVDataListTable& View = Table();
  const QRect Cell = View.visualRect(View.model()->index(0, 2));
  QPoint At;
  ASSERT_TRUE(XTestInput::PointOn(View.viewport(), At, Cell.center()));
  ASSERT_TRUE(XTestInput::ClickAt(At));
  ASSERT_TRUE(ServeEventsUntil([&] { return Cars().ItemIndex() == 0; }, SettleMs));
  Settle();
  const TDataEntry& Ad = *Cars().Items()[0]->TagObject()->CarsData();

  // "Extras", then "Kaufbestätigung senden".
  auto* Extras = Named<QToolButton>("tbVehiclesExtras");
  ASSERT_NE(Extras, nullptr);
  Click(Extras);
  auto* Entry = Named<QLabel>("lblVehiclesSendConfirmation");
  ASSERT_TRUE(ServeEventsUntil([&] { return Entry && Entry->isVisible(); }, SettleMs));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Entry->window()));
  TReport* Report = nullptr;
  Step("open the purchase confirmation", [&] { Click(Entry); },
       [&] {
         for (QWidget* Widget : QApplication::allWidgets())
           if (auto* Form = qobject_cast<TReport*>(Widget)) Report = Form;
         return Report && Report->isVisible() && Report->PreviewRenders() > 0 && WaitForSettledWindow();
       });
  ASSERT_NE(Report, nullptr);
  ASSERT_NE(Report->fEntry, nullptr);
  EXPECT_EQ(Report->fEntry->Description, Ad.Description);

  // "Bearbeiten": the description in its editor.
  auto* Edit = Report->findChild<QToolButton*>(u"tbbEdit"_s);
  auto* Desc = Report->findChild<QPlainTextEdit*>(u"pmDesc"_s);
  ASSERT_NE(Edit, nullptr);
  ASSERT_NE(Desc, nullptr);
  Step("Bearbeiten", [&] { Click(Edit); }, [&] { return Report->IsEditing() && Desc->isVisible(); });
  EXPECT_EQ(Desc->toPlainText(), Ad.Description);
  QPoint Into;
  ASSERT_TRUE(XTestInput::PointOn(Desc->viewport(), Into, QPoint(Desc->viewport()->width() / 2, 4)));
  ASSERT_TRUE(XTestInput::ClickAt(Into));
  ASSERT_TRUE(ServeEventsUntil([&] { return Desc->hasFocus(); }, SettleMs));
  Settle();

  // What laying the description's paragraph out once costs the window.
  std::vector<double> Layouts;
  for (int I = 0; I < 3; ++I) {
    const double Start = ThreadMs();
    QTextLayout Layout(Desc->toPlainText(), Desc->font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setTextOption(Option);
    Layout.beginLayout();
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine())
      Line.setLineWidth(Desc->viewport()->width() - 8);
    Layout.endLayout();
    Layouts.push_back(ThreadMs() - Start);
  }
  std::sort(Layouts.begin(), Layouts.end());
  const double OneLayout = Layouts[1];
  Note("description: ms to lay its paragraph out once", OneLayout);

  // Keys typed one by one, each once the one before has shown.
  const QString Typed = u"Unfallfrei ok"_s;
  std::vector<double> PerKey;
  TWindowThreadProbe Probe;
  for (const QChar Key : Typed) {
    const int Length = int(Desc->toPlainText().size());
    const double Start = ThreadMs();
    ASSERT_TRUE(XTestInput::TypeInto(Desc, QString(Key)));
    EXPECT_TRUE(ServeEventsUntil([&] { return Desc->toPlainText().size() == Length + 1; }, SettleMs));
    ServePostedSoFar();
    PerKey.push_back(ThreadMs() - Start);
  }
  Probe.Stop();
  const long long Longest = Probe.LongestGapMs();
  EXPECT_LT(Longest, StepBoundMs) << "typing: " << Probe.GapsOver(StepBoundMs);
  EXPECT_TRUE(Desc->toPlainText().contains(Typed));
  std::sort(PerKey.begin(), PerKey.end());
  const double Median = PerKey[PerKey.size() / 2];
  Note("description: window ms per key", Median);
  Note("description: longest silence ms", double(Longest));
  // A key lays its paragraph out once: the editor keeps the paragraph's
  // shapes for placing and drawing the cursor (three layouts without).
  EXPECT_LE(Median, 1.8 * OneLayout + 3.0) << "one layout of the paragraph takes " << OneLayout << " ms";
}
