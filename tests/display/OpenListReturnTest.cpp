// Return in an open list of a search mask or of the parallel search form
// chooses the entry and closes the list, and does nothing else: the form
// stays open, the main database keeps its searches as they were, no search
// starts and the result threads are told nothing. Only the next Return, with
// the list closed, saves (or searches) as before.
//
// Cases: the car New mask ("Marke" opened by a click, "BMW" typed), the car
// Edit mask ("Kilometer bis" opened by its arrow, and by Alt+Down from the
// keyboard, two entries down), the motorcycle New mask ("Marke" opened by F4)
// and the parallel search form ("Marke" opened by a click on its arrow). Every
// click and key goes through the X server; the database is read back with
// the SQLite API.

#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.ParallelSearchForm.h"
#include "gui/KTV.App.ParallelSearchFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.KFZ.Parallel.h"
#include "storage/KTV.Database.Schema.h"
#include "EntryBand.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTest>

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr uint32_t KeyF4 = 0xffc1;
constexpr uint32_t KeyDownArrow = 0xff54;

class TStreamRecorder final : public ISearchEntriesUpdater {
public:
  void UpdateSearchEntries(TStopMode AMode) override { Modes << AMode; }
  QList<TStopMode> Modes;
};

// Every row of a search table, each column as text, read straight from the
// file with the SQLite API.
using TRows = std::vector<std::map<std::string, std::string>>;
TRows ReadRows(const QString& AFile, TSearchEntryType AType) {
  TRows Rows;
  sqlite3* Db = nullptr;
  if (sqlite3_open_v2(AFile.toUtf8().constData(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << AFile.toStdString();
    sqlite3_close(Db);
    return Rows;
  }
  const QByteArray Sql = "SELECT * FROM \"" + DBSchema::SearchTableName(AType).toUtf8() + "\" ORDER BY ID";
  sqlite3_stmt* Stmt = nullptr;
  if (sqlite3_prepare_v2(Db, Sql.constData(), -1, &Stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(Db);
  } else {
    while (sqlite3_step(Stmt) == SQLITE_ROW) {
      std::map<std::string, std::string> Row;
      for (int C = 0; C < sqlite3_column_count(Stmt); ++C) {
        const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, C));
        // Column names as the file spells them, in lower case.
        Row[QByteArray(sqlite3_column_name(Stmt, C)).toLower().toStdString()] = Text ? Text : "<null>";
      }
      Rows.push_back(std::move(Row));
    }
  }
  sqlite3_finalize(Stmt);
  sqlite3_close(Db);
  return Rows;
}

}  // namespace

class OpenListReturn : public TEntryBandWindowTest {
protected:
  void SetUp() override {
    TEntryBandWindowTest::SetUp();
    RegisterParallelSearchForm();
  }
  void TearDown() override {
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    TParallelSearchFormAccess::SetDoInit({});
    TParallelSearchFormAccess::SetLoadSearch({});
    TEntryBandWindowTest::TearDown();
    TSheetForms::Unregister(QLatin1String(TParallelSearchFormAccess::FormClass));
  }

  // The signed-in window, one stored car search, the recorder in place of
  // the result threads, the car search list shown.
  void Open() {
    Start(false, false);
    W().UnlockWindow();
    TKFZSearchEntry S;
    S.SetName(u"Gespeichert"_s);
    S.CarLabel = u"BMW"_s;
    S.Model = u"320"_s;
    S.CostsTo = u"20000"_s;
    S.ConstructionYearFrom = S.ConstructionYearTo = u"beliebig"_s;
    int ID = 0;
    ASSERT_TRUE(DM().DBHandling()->AddSearchEntry(S, ID));
    DM().SetSearchEntriesUpdater(&Stream);
    W().DoReloadMasks(0);
    W().MasksClick();
    W().SearchMasksOnButtonClick(W().MaskButton(0));
    Stream.Modes.clear();
  }
  TRows Rows(TSearchEntryType AType) { return ReadRows(DatabaseFile(), AType); }

  // The form of AClass, shown and filled, its sheet slid in.
  QWidget* Shown(const char* AClass) {
    QWidget* Form = nullptr;
    EXPECT_TRUE(ServeEventsUntil(
        [&] {
          TStandEntry* E = W().DefaultStand()->Find(AClass);
          Form = E ? E->Widget() : nullptr;
          return Form && Form->isVisible() && !Form->parentWidget()->findChild<QPropertyAnimation*>();
        },
        EntryBand::SettleMs))
        << AClass << " did not show";
    if (Form) EXPECT_TRUE(QTest::qWaitForWindowExposed(Form->window()));
    ServePostedSoFar();
    return Form;
  }
  QWidget* NewMask(TSearchEntryType AType) {
    W().MasksPane().MasksNewOnButtonClick(W().MasksPane().NewLabel(int(AType)));
    return Shown(TMaskFormAccess::NewMaskClass(AType));
  }
  QWidget* EditFirstCarSearch() {
    L(lgMasks, 0)->SetItemIndex(0);
    W().MasksPane().acMasksEdit()->trigger();
    return Shown(TMaskFormAccess::EditMaskClass(sePKW));
  }
  static QComboBox* Combo(QWidget* AForm, const QString& AName) {
    auto* C = AForm ? AForm->findChild<QComboBox*>(AName) : nullptr;
    EXPECT_NE(C, nullptr) << AName.toStdString();
    return C;
  }
  static bool ListOpen(QComboBox* ACombo) {
    return ACombo->view()->isVisible() && QApplication::activePopupWidget() == ACombo->view()->window();
  }
  // The drop-down's list opened by a click (at the arrow's end of the
  // field when AOnArrow), or by the key ASym with AModifiers after a click
  // has given the field the focus.
  void OpenByClick(QComboBox* ACombo, bool AOnArrow) {
    const QPoint At = AOnArrow ? QPoint(ACombo->width() - 8, ACombo->height() / 2) : QPoint(-1, -1);
    ASSERT_TRUE(XTestInput::Click(ACombo, Qt::LeftButton, At));
    ASSERT_TRUE(ServeEventsUntil([&] { return ListOpen(ACombo); }, EntryBand::SettleMs))
        << ACombo->objectName().toStdString() << ": the click opened no list";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ACombo->view()->window()));
  }
  void OpenByKey(QComboBox* ACombo, uint32_t ASym, Qt::KeyboardModifiers AModifiers) {
    // A click into the form's name field makes its window the active one.
    if (auto* Name = ACombo->window()->findChild<QLineEdit*>(u"peName"_s); Name && !ACombo->isActiveWindow())
      ASSERT_TRUE(XTestInput::Click(Name));
    ASSERT_TRUE(ServeEventsUntil([&] { return ACombo->isActiveWindow(); }, EntryBand::SettleMs));
    ACombo->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(ServeEventsUntil([&] { return ACombo->hasFocus() || ACombo->isAncestorOf(QApplication::focusWidget()); },
                                 EntryBand::SettleMs));
    ASSERT_TRUE(XTestInput::KeyTo(ACombo, ASym, AModifiers));
    ASSERT_TRUE(ServeEventsUntil([&] { return ListOpen(ACombo); }, EntryBand::SettleMs))
        << ACombo->objectName().toStdString() << ": the key opened no list";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ACombo->view()->window()));
  }
  // Return in the open list: it closes with AEntry chosen, and nothing else
  // happens (AForm still shown, the searches of AType unchanged, the
  // threads not told).
  void ReturnChooses(QWidget* AForm, QComboBox* ACombo, const QString& AEntry, TSearchEntryType AType,
                     const std::string& AWhere) {
    const TRows Before = Rows(AType);
    QPointer<QWidget> Form = AForm;
    ASSERT_TRUE(ListOpen(ACombo)) << AWhere << ": the list closed before Return";
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Return));
    ASSERT_TRUE(ServeEventsUntil([&] { return !ACombo->view()->isVisible(); }, EntryBand::SettleMs))
        << AWhere << ": Return left the list open";
    // Whatever else the key would start has had its turn.
    ServePostedSoFar();
    ServeEventsUntil([] { return false; }, 300);
    ASSERT_TRUE(Form) << AWhere << ": the form was closed";
    EXPECT_TRUE(Form->isVisible()) << AWhere;
    EXPECT_EQ(ACombo->currentText(), AEntry) << AWhere;
    EXPECT_EQ(Rows(AType), Before) << AWhere << ": the searches changed";
    EXPECT_TRUE(Stream.Modes.isEmpty()) << AWhere << ": the result threads were told";
    EXPECT_TRUE(Dialogs.Shown().isEmpty()) << AWhere << ": a message came up";
  }
  // Return with no list open saves as before: the sheet goes.
  void ReturnSaves(QWidget* AForm, QWidget* AField, const std::string& AWhere) {
    QPointer<QWidget> Form = AForm;
    ASSERT_TRUE(XTestInput::KeyTo(AField, XTestInput::Keys::Return)) << AWhere;
    ASSERT_TRUE(ServeEventsUntil([&] { return !Form || !Form->isVisible(); }, EntryBand::SettleMs))
        << AWhere << ": Return with the list closed did not save";
    EXPECT_FALSE(Stream.Modes.isEmpty()) << AWhere;
  }

  TStreamRecorder Stream;
};

TEST_F(OpenListReturn, CarNewMaskMakeTypedIntoTheClickedListIsChosenAndTheNextReturnSaves) {
  Open();
  const size_t Before = Rows(sePKW).size();
  QWidget* Form = NewMask(sePKW);
  ASSERT_NE(Form, nullptr);
  QComboBox* Make = Combo(Form, u"pecboCarlabel"_s);
  ASSERT_NE(Make, nullptr);
  ASSERT_NO_FATAL_FAILURE(OpenByClick(Make, false));
  ASSERT_TRUE(XTestInput::Type(u"BMW"_s));
  ASSERT_TRUE(ServeEventsUntil([&] { return Make->view()->currentIndex().data().toString() == u"BMW"; },
                               EntryBand::SettleMs));
  ASSERT_NO_FATAL_FAILURE(ReturnChooses(Form, Make, u"BMW"_s, sePKW, "car New make"));
  // The make's models came with it.
  EXPECT_EQ(Form->findChild<QLineEdit*>(u"pcboModel"_s)->text(), u"[Alle]");
  ASSERT_NO_FATAL_FAILURE(ReturnSaves(Form, Make, "car New make"));
  const TRows After = Rows(sePKW);
  ASSERT_EQ(After.size(), Before + 1);
  EXPECT_EQ(After.back().at("carlabel"), "BMW");
}

TEST_F(OpenListReturn, CarEditMaskKilometreListOpenedByArrowAndByKeyboardKeepsTheSearchUntilTheListIsClosed) {
  Open();
  QWidget* Form = EditFirstCarSearch();
  ASSERT_NE(Form, nullptr);
  QComboBox* Km = Combo(Form, u"pecboKilometerTo"_s);
  ASSERT_NE(Km, nullptr);
  ASSERT_GE(Km->count(), 3);
  const int Start = std::max(0, Km->findText(Km->currentText()));
  ASSERT_LE(Start + 2, Km->count() - 1);
  // By its arrow, then two entries down.
  ASSERT_NO_FATAL_FAILURE(OpenByClick(Km, true));
  ASSERT_TRUE(XTestInput::Key(KeyDownArrow));
  ASSERT_TRUE(XTestInput::Key(KeyDownArrow));
  ASSERT_TRUE(ServeEventsUntil([&] { return Km->view()->currentIndex().row() == Start + 2; }, EntryBand::SettleMs));
  ASSERT_NO_FATAL_FAILURE(ReturnChooses(Form, Km, Km->itemText(Start + 2), sePKW, "car Edit km by arrow"));
  // From the keyboard (Alt+Down), one entry up.
  ASSERT_NO_FATAL_FAILURE(OpenByKey(Km, KeyDownArrow, Qt::AltModifier));
  ASSERT_TRUE(XTestInput::Key(EntryBand::KeyUp));
  ASSERT_TRUE(ServeEventsUntil([&] { return Km->view()->currentIndex().row() == Start + 1; }, EntryBand::SettleMs));
  ASSERT_NO_FATAL_FAILURE(ReturnChooses(Form, Km, Km->itemText(Start + 1), sePKW, "car Edit km by Alt+Down"));
  const QString Chosen = Km->currentText();
  ASSERT_NO_FATAL_FAILURE(ReturnSaves(Form, Km, "car Edit km"));
  const TRows After = Rows(sePKW);
  ASSERT_EQ(After.size(), 1u);
  EXPECT_EQ(QString::fromStdString(After.front().at("kilometerto")), Chosen);
  EXPECT_EQ(After.front().at("carlabel"), "BMW");
}

TEST_F(OpenListReturn, MotorcycleNewMaskMakeOpenedByF4IsChosenAndTheNextReturnSaves) {
  Open();
  const size_t Before = Rows(seBike).size();
  QWidget* Form = NewMask(seBike);
  ASSERT_NE(Form, nullptr);
  QComboBox* Make = Combo(Form, u"pecboCarlabel"_s);
  ASSERT_NE(Make, nullptr);
  const int Man = Make->findText(u"MAN"_s);
  ASSERT_GT(Man, 0);
  ASSERT_NO_FATAL_FAILURE(OpenByKey(Make, KeyF4, Qt::NoModifier));
  for (int I = std::max(0, Make->currentIndex()); I < Man; ++I) ASSERT_TRUE(XTestInput::Key(KeyDownArrow));
  ASSERT_TRUE(ServeEventsUntil([&] { return Make->view()->currentIndex().row() == Man; }, EntryBand::SettleMs));
  ASSERT_NO_FATAL_FAILURE(ReturnChooses(Form, Make, u"MAN"_s, seBike, "motorcycle New make"));
  // A make needs a model: typed into its field, where Return saves.
  auto* Model = Form->findChild<QLineEdit*>(u"pcboModel"_s);
  ASSERT_NE(Model, nullptr);
  ASSERT_TRUE(XTestInput::Click(Model));
  ASSERT_TRUE(ServeEventsUntil([&] { return Model->hasFocus(); }, EntryBand::SettleMs));
  ASSERT_TRUE(XTestInput::TypeInto(Model, u"TGX"_s));
  ASSERT_TRUE(ServeEventsUntil([&] { return Model->text() == u"TGX"; }, EntryBand::SettleMs));
  ASSERT_NO_FATAL_FAILURE(ReturnSaves(Form, Model, "motorcycle New make"));
  const TRows After = Rows(seBike);
  ASSERT_EQ(After.size(), Before + 1);
  EXPECT_EQ(After.back().at("carlabel"), "MAN");
  EXPECT_EQ(After.back().at("model"), "TGX");
}

TEST_F(OpenListReturn, ParallelSearchMakeChosenInTheOpenListStartsNoSearchUntilTheNextReturn) {
  Open();
  TStandEntry* Entry = W().ShowParallelSearchSheet(nullptr);
  ASSERT_NE(Entry, nullptr);
  auto* Form = qobject_cast<TKFZParallelSearch*>(Shown(TParallelSearchFormAccess::FormClass));
  ASSERT_NE(Form, nullptr);
  QComboBox* Make = Combo(Form, u"pecboCarlabel"_s);
  ASSERT_NE(Make, nullptr);
  ASSERT_TRUE(ServeEventsUntil([&] { return Make->count() > 2 && Make->isVisible(); }, EntryBand::SettleMs));
  auto* Pages = Form->findChild<QStackedWidget*>(u"tcMain"_s);
  ASSERT_NE(Pages, nullptr);
  const auto Page = [&] { return Pages->currentWidget()->objectName(); };
  ASSERT_EQ(Page(), u"tiMask");

  ASSERT_NO_FATAL_FAILURE(OpenByClick(Make, true));
  ASSERT_TRUE(XTestInput::Type(u"BMW"_s));
  ASSERT_TRUE(ServeEventsUntil([&] { return Make->view()->currentIndex().data().toString() == u"BMW"; },
                               EntryBand::SettleMs));
  ASSERT_NO_FATAL_FAILURE(ReturnChooses(Form, Make, u"BMW"_s, sePKW, "parallel search make"));
  EXPECT_EQ(Page(), u"tiMask") << "the search started";
  EXPECT_FALSE(Form->IsSearching());

  // With the list closed, Return searches.
  ASSERT_TRUE(XTestInput::KeyTo(Make, XTestInput::Keys::Return));
  ASSERT_TRUE(ServeEventsUntil([&] { return Page() == u"tiSearch"; }, EntryBand::SettleMs))
      << "Return with the list closed started no search";
}
