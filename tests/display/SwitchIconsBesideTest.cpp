// A search card in "Suchfilter" carries four switches (active, e-mail,
// companion app, direct call), each labelled by an icon before it. What the
// screen shows must tie each icon to its own switch: the gap between an
// icon's drawing and its own switch's is less than half the gap between the
// icon and the switch before it (read from the X server's screen, light, in
// the program's dark appearance and on Breeze Dark's palette, at 1000, 1300
// and 1600 px window width). A click through the X server on each switch
// changes exactly that switch's column of the search in the main database,
// read back with the SQLite API.

#include "ListPaneDisplayTest.h"
#include "EntryBand.h"

#include "components/base/KTV.DataList.Card.h"
#include "gui/uMain.h"
#include "storage/KTV.Database.Schema.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <sqlite3.h>

#include <map>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// The switches from the card's right edge leftwards, with their columns.
struct TSwitchColumn {
  const char* ID;
  const char* Column;
};
const TSwitchColumn SwitchColumns[] = {{"SearchEnable", "IsActive"},
                                       {"MailNotifyEnable", "DoEMailNotify"},
                                       {"AppNotifyEnable", "DoAppNotify"},
                                       {"DirectcallEnable", "DoDirectCall"}};

const int Widths[] = {1000, 1300, 1600};

// A pixel this far from the card's background is drawn ink (the faint edge
// of an anti-aliased shape included).
constexpr double InkAgainstCard = 1.25;

// The flags of the car search AId, read with the SQLite API.
std::map<std::string, int> Flags(const QString& AFile, int AId) {
  std::map<std::string, int> Result;
  sqlite3* Db = nullptr;
  if (sqlite3_open_v2(AFile.toUtf8().constData(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << AFile.toStdString();
    sqlite3_close(Db);
    return Result;
  }
  const QByteArray Sql = "SELECT IsActive, DoEMailNotify, DoAppNotify, DoDirectCall FROM \"" +
                         DBSchema::SearchTableName(sePKW).toUtf8() + "\" WHERE ID = ?";
  sqlite3_stmt* Stmt = nullptr;
  if (sqlite3_prepare_v2(Db, Sql.constData(), -1, &Stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(Stmt, 1, AId);
    if (sqlite3_step(Stmt) == SQLITE_ROW)
      for (int C = 0; C < sqlite3_column_count(Stmt); ++C) Result[sqlite3_column_name(Stmt, C)] = sqlite3_column_int(Stmt, C);
  } else {
    ADD_FAILURE() << sqlite3_errmsg(Db);
  }
  sqlite3_finalize(Stmt);
  sqlite3_close(Db);
  return Result;
}

// The first and last column inside AZone (x range) of AShot's rows
// [ATop, ABottom] holding ink; First > Last when none does.
struct TInk {
  int First = 1, Last = 0;
  bool Any() const { return First <= Last; }
};
TInk InkIn(const QImage& AShot, int ALeft, int ARight, int ATop, int ABottom, QRgb ACard) {
  TInk Ink{ARight + 1, ALeft - 1};
  for (int X = std::max(0, ALeft); X <= std::min(AShot.width() - 1, ARight); ++X)
    for (int Y = std::max(0, ATop); Y <= std::min(AShot.height() - 1, ABottom); ++Y)
      if (ControlPixels::Contrast(AShot.pixel(X, Y) | 0xFF000000u, ACard) >= InkAgainstCard) {
        Ink.First = std::min(Ink.First, X);
        Ink.Last = std::max(Ink.Last, X);
        break;
      }
  return Ink;
}

}  // namespace

class SwitchIconsBeside : public TListPaneDisplayTest {
protected:
  // The car search list shown with one search (all switches off but the
  // active one); its row id.
  int ShowSearch() {
    TKFZSearchEntry S;
    S.SetName(u"Golf"_s);
    S.CarLabel = u"VW"_s;
    S.ConstructionYearFrom = S.ConstructionYearTo = u"beliebig"_s;
    S.IsActive = true;
    int ID = 0;
    EXPECT_TRUE(Db().AddSearchEntry(S, ID));
    W().DoReloadMasks(0);
    W().MasksClick();
    W().SearchMasksOnButtonClick(W().MaskButton(0));
    Settle();
    return ID;
  }
  TKTVDataListView* View() { return L(lgMasks, 0)->CardView(); }
  // The list's row of the search FId.
  int RowOf() {
    const auto& Items = L(lgMasks, 0)->Items();
    for (int I = 0; I < Items.Count(); ++I)
      if (Items[I]->TagObject()->SearchesData() && Items[I]->TagObject()->SearchesData()->ID == FId) return I;
    ADD_FAILURE() << "no row of search " << FId;
    return 0;
  }
  TKTVDataEntry* RowModel() { return L(lgMasks, 0)->Items()[RowOf()]->TagObject(); }
  // The row's switch AIndex (0: the rightmost) and its icon, in the
  // viewport's coordinates.
  QRectF Part(int AObject) {
    const QRect RowRect = View()->RowRect(RowOf());
    return RowModel()->Card.Objects()[size_t(AObject)].Bounds.translated(RowRect.topLeft());
  }
  QRectF Switch(int AIndex) { return Part(2 * AIndex); }
  QRectF Icon(int AIndex) { return Part(2 * AIndex + 1); }

  // Measures the gaps from the screen; AWhere names the case.
  void CheckGaps(const std::string& AWhere) {
    QWidget* Port = View()->viewport();
    ASSERT_TRUE(ServeEventsUntil([&] { return View()->RowRect(RowOf()).isValid() && Port->isVisible(); }, SettleMs));
    QApplication::sync();
    Settle();
    ASSERT_EQ(RowModel()->Card.Count(), 8) << AWhere;
    ASSERT_EQ(RowModel()->Card.Objects()[0].ID, u"SearchEnable") << AWhere;
    ASSERT_EQ(RowModel()->Card.Width, Port->width()) << AWhere;
    const QRect Row = View()->RowRect(RowOf());
    const QRect OnScreen(Port->mapToGlobal(Row.topLeft()), Row.size());
    const QImage Shot = EntryBand::GrabScreen(OnScreen);
    TScreenshot::Save(Shot, QString::fromStdString("switch-icons-" + AWhere).replace(u' ', u'-'));
    // The card's own colour: the most frequent one of the row.
    const QRgb Card = ControlPixels::Dominant(Shot, Shot.rect());
    const auto Local = [&](const QRectF& R) { return R.translated(-Row.topLeft()).toAlignedRect(); };
    for (int I = 0; I < 4; ++I) {
      const std::string Which = AWhere + " " + SwitchColumns[I].ID;
      const QRect IconZone = Local(Icon(I));
      const QRect OwnZone = Local(Switch(I));
      // The rows the icon is drawn in: there the switches are whole too.
      const int Top = IconZone.top(), Bottom = IconZone.bottom();
      const TInk IconInk = InkIn(Shot, IconZone.left(), IconZone.right(), Top, Bottom, Card);
      const TInk OwnInk = InkIn(Shot, OwnZone.left(), OwnZone.right(), Top, Bottom, Card);
      ASSERT_TRUE(IconInk.Any()) << Which << ": the icon is not drawn";
      ASSERT_TRUE(OwnInk.Any()) << Which << ": the switch is not drawn";
      const int OwnGap = OwnInk.First - IconInk.Last - 1;
      EXPECT_GE(OwnGap, 0) << Which << ": the icon overlaps its switch";
      if (I == 3) continue;  // the leftmost icon has no switch before it
      const QRect BeforeZone = Local(Switch(I + 1));
      const TInk BeforeInk = InkIn(Shot, BeforeZone.left(), BeforeZone.right(), Top, Bottom, Card);
      ASSERT_TRUE(BeforeInk.Any()) << Which << ": the switch before it is not drawn";
      const int BeforeGap = IconInk.First - BeforeInk.Last - 1;
      EXPECT_LT(2 * OwnGap, BeforeGap) << Which << ": the icon is " << OwnGap << " px from its own switch and "
                                        << BeforeGap << " px from the switch before it";
      ++Measured;
    }
  }

  // A click through the X server on each switch flips its own column, and
  // only that one.
  void CheckClicks(const std::string& AWhere) {
    const int AId = FId;
    QWidget* Port = View()->viewport();
    for (int I = 0; I < 4; ++I) {
      const std::string Which = AWhere + " " + SwitchColumns[I].ID;
      const std::map<std::string, int> Before = Flags(DatabaseFile(), AId);
      ASSERT_EQ(Before.size(), 4u) << Which;
      const QPoint Centre = Switch(I).center().toPoint();
      ASSERT_TRUE(XTestInput::Click(Port, Qt::LeftButton, Centre)) << Which;
      std::map<std::string, int> After;
      ServeEventsUntil(
          [&] {
            After = Flags(DatabaseFile(), AId);
            return After != Before;
          },
          SettleMs);
      Settle();
      After = Flags(DatabaseFile(), AId);
      for (const TSwitchColumn& C : SwitchColumns) {
        if (C.ID == SwitchColumns[I].ID)
          EXPECT_NE(After[C.Column], Before.at(C.Column)) << Which << ": " << C.Column << " did not change";
        else
          EXPECT_EQ(After[C.Column], Before.at(C.Column)) << Which << ": " << C.Column << " changed";
      }
      ++Clicked;
    }
  }

  int FId = 0;
  int Measured = 0;
  int Clicked = 0;
};

TEST_F(SwitchIconsBeside, EachIconStandsByItsOwnSwitchAndEachSwitchSetsItsOwnColumn) {
  for (const TAppearance& A : Appearances) {
    SCOPED_TRACE(A.Name);
    Start(A);
    FId = ShowSearch();
    for (const int Width : Widths) {
      SCOPED_TRACE(Width);
      Resize(Width, 900);
      const std::string Where = std::string(A.Name) + " " + std::to_string(Width);
      CheckGaps(Where);
      CheckClicks(Where);
    }
  }
  EXPECT_EQ(Measured, 3 * 3 * 3);
  EXPECT_EQ(Clicked, 3 * 3 * 4);
}
