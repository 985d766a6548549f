// TFormStand: forms shown over the main window's client area, stacked in
// show order; the host takes no input while one shows.

#include "gui/KTV.GUI.FormStand.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Builds a 600 x 400 host window with one click-counting button and a stand over it, afresh for
// each test. The tests put line edits and push buttons on the stand as forms, then check the entry
// list, the focus, the geometry and which input gets through. Blocking is measured by
// ClickHostButton: 3 means the host is open, 0 that nothing reached it. Closing takes an entry off
// the list at once but deletes its widget later, so tests that look at deletion send the
// DeferredDelete events themselves.
class FormStand : public ::testing::Test {
protected:
  void SetUp() override {
    FHost.resize(600, 400);
    FHostButton = new QPushButton(QStringLiteral("Suchen"), &FHost);
    // The corner place matters: a 300 x 40 form centred in the host starts at (150, 180), so a
    // click on the button's middle at (69, 24) hits the stand's backdrop and not the form.
    FHostButton->setGeometry(10, 10, 120, 30);
    QObject::connect(FHostButton, &QPushButton::clicked, [this] { ++FHostClicks; });
    FStand = new TFormStand(&FHost);
    FHost.show();
    FHost.activateWindow();
    // The window must really be up: ClickHostButton needs its windowHandle(), and the forms'
    // isVisible() is true only under a visible host.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FHost));
  }
  // No event loop runs between tests, so deletions still pending are carried out here, while the
  // host and its stand exist.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // A form with a size hint of its own.
  static QLineEdit* NewEditForm() {
    auto* Edit = new QLineEdit;
    Edit->setObjectName(QStringLiteral("edit_form"));
    // Larger than a line edit's own hint, so the expected panel size is a plain 300 x 40 whatever
    // the style or font.
    Edit->setMinimumSize(300, 40);
    return Edit;
  }
  static QPushButton* NewButtonForm() {
    auto* Button = new QPushButton(QStringLiteral("Schließen"));
    Button->setObjectName(QStringLiteral("button_form"));
    return Button;
  }

  // Clicks the host's button by the widget and through the window at its place;
  // returns the clicks it got.
  int ClickHostButton() {
    // Counts the difference, so the result doesn't depend on clicks from earlier calls.
    const int Before = FHostClicks;
    // Goes straight to the button without a hit test; merely covering the button would not stop
    // it.
    QTest::mouseClick(FHostButton, Qt::LeftButton);
    // Goes through the window, which looks up the widget at that point. The button's geometry
    // serves as window coordinates because its parent is the top-level host.
    QTest::mouseClick(FHost.windowHandle(), Qt::LeftButton, {}, FHostButton->geometry().center());
    // Also tries to pull the focus to the host; while a form shows, the tests expect the focus to
    // end up on the form again.
    FHostButton->setFocus();
    QTest::keyClick(FHostButton, Qt::Key_Space);
    return FHostClicks - Before;
  }

  QWidget FHost;
  QPushButton* FHostButton = nullptr;
  TFormStand* FStand = nullptr;
  int FHostClicks = 0;
};

TEST_F(FormStand, TwoShownWidgetsGiveTwoEntriesTheSecondOnTop) {
  QLineEdit* Edit = NewEditForm();
  QPushButton* Button = NewButtonForm();
  TStandEntry* First = FStand->Show(Edit);
  TStandEntry* Second = FStand->Show(Button);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Second, nullptr);
  EXPECT_NE(First, Second);
  EXPECT_EQ(FStand->Entries(), (QList<TStandEntry*>{First, Second}));
  EXPECT_TRUE(FStand->ShowsAny());
  EXPECT_EQ(First->Widget(), Edit);
  EXPECT_EQ(Second->Widget(), Button);

  // Each entry: a "background" over the whole host holding the
  // "content_background" panel that holds the widget.
  for (TStandEntry* E : {First, Second}) {
    EXPECT_EQ(E->Background()->objectName(), QStringLiteral("background"));
    EXPECT_EQ(E->ContentBackground()->objectName(), QStringLiteral("content_background"));
    EXPECT_EQ(E->Background()->geometry(), FHost.rect());
    EXPECT_EQ(E->Widget()->parentWidget(), E->ContentBackground());
    EXPECT_EQ(E->ContentBackground()->parentWidget(), E->Background());
    EXPECT_TRUE(E->Widget()->isVisible());
  }
  EXPECT_EQ(FStand->findChildren<QWidget*>(QStringLiteral("background")).size(), 2);

  // Centred at the size hint (within the widget's minimum size).
  const QRect Panel = First->ContentBackground()->geometry();
  // The minimum size wins over the hint. In the 600 x 400 host the panel then lies at (150, 180);
  // the checks below allow one pixel for rounding.
  EXPECT_EQ(Panel.size(), QSize(300, 40));
  EXPECT_EQ(Second->ContentBackground()->size(), Button->sizeHint());
  EXPECT_LE(std::abs(Panel.center().x() - FHost.rect().center().x()), 1);
  EXPECT_LE(std::abs(Panel.center().y() - FHost.rect().center().y()), 1);

  // What lies at the middle of the host is the second entry.
  QWidget* AtMiddle = FHost.childAt(FHost.rect().center());
  // childAt gives the deepest visible child, which may be the button itself, hence the test for an
  // ancestor as well.
  ASSERT_NE(AtMiddle, nullptr);
  EXPECT_TRUE(AtMiddle == Second->Background() || Second->Background()->isAncestorOf(AtMiddle))
      << AtMiddle->objectName().toStdString();
  // The host's own focus widget is asked, which holds even when the window is not the active one.
  EXPECT_EQ(FHost.focusWidget(), Button);

  EXPECT_EQ(FStand->Find(QLineEdit::staticMetaObject), First);
  EXPECT_EQ(FStand->Find(QAbstractButton::staticMetaObject), Second);  // derived classes count
  EXPECT_EQ(FStand->Find(QLabel::staticMetaObject), nullptr);
  TScreenshot::Save(FHost);
}

TEST_F(FormStand, TwoStandsOverOneHostLeaveEachOthersFormsTheFocus) {
  // A frame stand over a sheet stand: each guards its host but not the
  // other's entries.
  auto* Frames = new TFormStand(&FHost);
  QLineEdit* Sheet = NewEditForm();
  FStand->Show(Sheet);
  // hasFocus() is true only in the active window, and activation comes in events of its own, so
  // the test waits.
  ASSERT_TRUE(QTest::qWaitFor([Sheet] { return Sheet->hasFocus(); }, 20000));
  QPushButton* Frame = NewButtonForm();
  Frames->Show(Frame);
  ASSERT_TRUE(QTest::qWaitFor([Frame] { return Frame->hasFocus(); }, 20000));
  // The sheet lies under the frame but belongs to a stand as well, so neither stand may take the
  // focus away from it.
  Sheet->setFocus();
  EXPECT_TRUE(Sheet->hasFocus());
  EXPECT_EQ(ClickHostButton(), 0) << "the host stays blocked";
  // With the frame gone the sheet's stand must block the host on its own.
  Frames->Close(Frames->Entries().first());
  EXPECT_TRUE(FStand->ShowsAny());
  EXPECT_EQ(ClickHostButton(), 0);
}

TEST_F(FormStand, CloseAllDeletesOnlyTheWidgetsOfThatClass) {
  // QPointer turns null when the widget is destroyed, which makes the moment of deletion visible.
  QPointer<QLineEdit> Edit = NewEditForm();
  QPointer<QPushButton> Button = NewButtonForm();
  FStand->Show(Edit);
  TStandEntry* ButtonEntry = FStand->Show(Button);
  FStand->CloseAll(QLineEdit::staticMetaObject);
  EXPECT_EQ(FStand->Entries(), (QList<TStandEntry*>{ButtonEntry}));
  EXPECT_FALSE(Edit.isNull()) << "deleted later, not inside CloseAll";
  EXPECT_FALSE(Edit->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Edit.isNull());
  ASSERT_FALSE(Button.isNull());
  EXPECT_TRUE(Button->isVisible());
  // The closed entry's background went with it; only the button's is left.
  EXPECT_EQ(FStand->findChildren<QWidget*>(QStringLiteral("background")).size(), 1);
  EXPECT_TRUE(FStand->ShowsAny());

  FStand->CloseAll(QAbstractButton::staticMetaObject);
  EXPECT_TRUE(FStand->Entries().isEmpty());
  EXPECT_FALSE(FStand->ShowsAny());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Button.isNull());
}

TEST_F(FormStand, ClassNamesFindAndCloseTheirFormsAndThoseDerivedFromThem) {
  QLineEdit* Edit = NewEditForm();
  QPushButton* Button = NewButtonForm();
  TStandEntry* EditEntry = FStand->Show(Edit);
  TStandEntry* ButtonEntry = FStand->Show(Button);
  EXPECT_EQ(FStand->Find("QLineEdit"), EditEntry);
  EXPECT_EQ(FStand->Find("QAbstractButton"), ButtonEntry);  // a QPushButton is one
  EXPECT_EQ(FStand->Find("QLabel"), nullptr);
  // A class without a form on the stand closes nothing.
  FStand->CloseAll("QLabel");
  EXPECT_EQ(FStand->Entries().size(), 2);
  FStand->CloseAll("QAbstractButton");
  EXPECT_EQ(FStand->Entries(), (QList<TStandEntry*>{EditEntry}));
  EXPECT_EQ(FStand->Find("QAbstractButton"), nullptr);
}

TEST_F(FormStand, TheHostTakesNoInputWhileAnEntryShowsAndTakesItAfterHide) {
  EXPECT_EQ(ClickHostButton(), 3) << "the host's button works before";
  QLineEdit* Edit = NewEditForm();
  TStandEntry* Entry = FStand->Show(Edit);
  EXPECT_EQ(ClickHostButton(), 0);
  EXPECT_EQ(FHost.focusWidget(), Edit) << "the focus goes back to the shown widget";
  // The shown widget itself takes input.
  QTest::keyClicks(Edit, QStringLiteral("Kombi"));
  EXPECT_EQ(Edit->text(), QStringLiteral("Kombi"));

  FStand->Hide(Entry);
  EXPECT_FALSE(FStand->ShowsAny());
  EXPECT_EQ(FStand->Entries(), (QList<TStandEntry*>{Entry})) << "a hidden entry stays";
  EXPECT_EQ(ClickHostButton(), 3);

  // Shown again it blocks again; the entry below a second one takes no input either.
  FStand->Show(Edit);
  TStandEntry* Top = FStand->Show(NewButtonForm());
  // The keys are sent to the edit directly, so it is the stand that has to drop them while another
  // entry lies on top.
  QTest::keyClicks(Edit, QStringLiteral("XYZ"));
  EXPECT_EQ(Edit->text(), QStringLiteral("Kombi"));
  EXPECT_EQ(ClickHostButton(), 0);
  Top->Close();
  QTest::keyClicks(Edit, QStringLiteral("!"));
  EXPECT_EQ(Edit->text(), QStringLiteral("Kombi!"));
  Entry->Hide();
  EXPECT_EQ(ClickHostButton(), 3);
}

TEST_F(FormStand, BeforeShowComesBeforeTheWidgetIsVisibleAndAfterHideAfterItIsHidden) {
  QStringList Log;
  // Reads the visibility while the signal is being delivered, so the log holds the order of signal
  // and change. AfterHide must therefore come while the entry still has its widget, on Close too.
  auto Note = [&](const char* ASignal, TStandEntry* AEntry) {
    Log << QString::fromLatin1(ASignal) + (AEntry->Widget()->isVisible() ? QStringLiteral(":visible")
                                                                         : QStringLiteral(":hidden"));
  };
  QObject::connect(FStand, &TFormStand::BeforeShow, [&](TStandEntry* E) { Note("BeforeShow", E); });
  QObject::connect(FStand, &TFormStand::AfterShow, [&](TStandEntry* E) { Note("AfterShow", E); });
  QObject::connect(FStand, &TFormStand::AfterHide, [&](TStandEntry* E) { Note("AfterHide", E); });
  TStandEntry* Entry = FStand->Show(NewEditForm());
  FStand->Hide(Entry);
  FStand->Hide(Entry);  // hidden already: nothing
  FStand->Show(Entry->Widget());
  FStand->Close(Entry);
  FStand->Close(Entry);  // gone already: nothing
  // Two rounds of three signals: one ended by Hide, one by Close. The repeated calls add nothing.
  EXPECT_EQ(Log, (QStringList{QStringLiteral("BeforeShow:hidden"), QStringLiteral("AfterShow:visible"),
                              QStringLiteral("AfterHide:hidden"), QStringLiteral("BeforeShow:hidden"),
                              QStringLiteral("AfterShow:visible"), QStringLiteral("AfterHide:hidden")}));
}

TEST_F(FormStand, ShowingAWidgetAgainMovesItsEntryToTheTop) {
  QLineEdit* Edit = NewEditForm();
  TStandEntry* First = FStand->Show(Edit);
  TStandEntry* Second = FStand->Show(NewButtonForm());
  // The widget's existing entry is reused and moved; a second one would show up in the list below.
  EXPECT_EQ(FStand->Show(Edit), First);
  EXPECT_EQ(FStand->Entries(), (QList<TStandEntry*>{Second, First}));
  EXPECT_EQ(FHost.focusWidget(), Edit);
  QTest::keyClicks(Edit, QStringLiteral("oben"));
  EXPECT_EQ(Edit->text(), QStringLiteral("oben"));
}

TEST_F(FormStand, AWidgetDeletedElsewhereLeavesTheStand) {
  QLineEdit* Edit = NewEditForm();
  int Hidden = 0;
  QObject::connect(FStand, &TFormStand::AfterHide, [&] { ++Hidden; });
  FStand->Show(Edit);
  // Deleted behind the stand's back: the entry must go at once, with one AfterHide, and the host
  // be free again. Only the background waits for the deferred deletion.
  delete Edit;
  EXPECT_TRUE(FStand->Entries().isEmpty());
  EXPECT_FALSE(FStand->ShowsAny());
  EXPECT_EQ(Hidden, 1);
  EXPECT_EQ(ClickHostButton(), 3);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(FStand->findChildren<QWidget*>(QStringLiteral("background")).isEmpty());
}

TEST_F(FormStand, ThePanelFollowsTheHostAndIsCappedToIt) {
  QLineEdit* Edit = NewEditForm();
  Edit->setMinimumSize(500, 300);
  TStandEntry* Entry = FStand->Show(Edit);
  EXPECT_EQ(Entry->ContentBackground()->size(), QSize(500, 300));
  FHost.resize(400, 250);
  QCoreApplication::processEvents();
  EXPECT_EQ(FStand->geometry(), FHost.rect());
  EXPECT_EQ(Entry->Background()->geometry(), FHost.rect());
  // Capped in both directions, below the widget's own minimum of 500 x 300.
  EXPECT_EQ(Entry->ContentBackground()->geometry(), QRect(0, 0, 400, 250));
  FHost.resize(800, 600);
  QCoreApplication::processEvents();
  // The wanted size comes back, not the capped one: (800 - 500) / 2 = 150 and (600 - 300) / 2 =
  // 150.
  EXPECT_EQ(Entry->ContentBackground()->geometry(), QRect(150, 150, 500, 300));
}

}  // namespace
