// Escape in a form of a TFormStand runs the form's close: the entry's own
// (SetEscape), else the form's action "acMainClose", else its visible close
// or cancel button; a form that takes Escape itself keeps it, and an entry
// without any close does nothing on Escape (the window below, here a dialog,
// gets no key while the entry shows).
// The shown form gets a focus ring unless it brings its own.

#include "gui/KTV.GUI.FormStand.h"
#include "gui/masks/KTV.Masks.FocusRing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A form that counts what Escape ran in it.
struct TForm {
  QWidget* Widget = nullptr;
  QLineEdit* Field = nullptr;
  QStringList Ran;
};

// A form that takes Escape itself.
class TOwnEscapeForm final : public QWidget {
public:
  using QWidget::QWidget;
  int Escapes = 0;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    if (AEvent->key() == Qt::Key_Escape) {
      ++Escapes;
      AEvent->accept();
      return;
    }
    QWidget::keyPressEvent(AEvent);
  }
};

}  // namespace

class StandEscape : public ::testing::Test {
protected:
  void SetUp() override {
    FHost.resize(700, 500);
    FStand = new TFormStand(&FHost);
    QObject::connect(&FHost, &QDialog::rejected, [this] { ++FRejected; });
    FHost.show();
    FHost.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FHost));
  }
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // A form with a field, the named action and the named buttons (ones
  // whose name starts with "hidden:" are hidden), each counting when it runs.
  TForm Make(const QStringList& AParts, QWidget* AWidget = nullptr) {
    TForm F;
    F.Widget = AWidget ? AWidget : new QWidget;
    auto* Layout = new QVBoxLayout(F.Widget);
    F.Field = new QLineEdit(F.Widget);
    F.Field->setObjectName(u"field"_s);
    Layout->addWidget(F.Field);
    auto Ran = std::make_shared<QStringList>();
    FRan = Ran;
    for (QString Part : AParts) {
      const bool Hidden = Part.startsWith(u"hidden:"_s);
      if (Hidden) Part = Part.mid(7);
      if (Part.startsWith(u"ac"_s)) {
        auto* A = new QAction(F.Widget);
        A->setObjectName(Part);
        QObject::connect(A, &QAction::triggered, [Ran, Part] { *Ran << Part; });
        continue;
      }
      auto* B = new QPushButton(Part, F.Widget);
      B->setObjectName(Part);
      Layout->addWidget(B);
      if (Hidden) B->hide();
      QObject::connect(B, &QPushButton::clicked, [Ran, Part] { *Ran << Part; });
    }
    return F;
  }

  QDialog FHost;
  TFormStand* FStand = nullptr;
  std::shared_ptr<QStringList> FRan;
  int FRejected = 0;
};

TEST_F(StandEscape, EscapeRunsTheFormsCloseInThisOrder) {
  const struct {
    QStringList Parts;
    QString Runs;  // empty: nothing runs, and the dialog below stays
  } Cases[] = {
      {{u"acMainClose"_s, u"cmdClose"_s}, u"acMainClose"_s},
      {{u"cmdClose"_s}, u"cmdClose"_s},
      {{u"tbbClose"_s}, u"tbbClose"_s},
      {{u"hidden:cmdClose"_s, u"pcmdCancel"_s}, u"pcmdCancel"_s},
      {{u"pcmdWaitCancel"_s}, u"pcmdWaitCancel"_s},
      {{u"cmdCancel"_s}, u"cmdCancel"_s},
      {{u"pcmdClose"_s, u"cmdLogin"_s}, QString()},  // the sign-in's close ends the program: not on Escape
      {{}, QString()},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Parts.join(u", "_s).toStdString());
    const int Rejected = FRejected;
    TForm F = Make(C.Parts);
    TStandEntry* Entry = FStand->Show(F.Widget);
    ASSERT_EQ(QApplication::focusWidget(), F.Field);
    QTest::keyClick(F.Field, Qt::Key_Escape);
    if (C.Runs.isEmpty()) {
      EXPECT_TRUE(FRan->isEmpty()) << FRan->join(u", "_s).toStdString();
      EXPECT_TRUE(Entry->IsShown());
    } else {
      EXPECT_EQ(*FRan, QStringList{C.Runs});
    }
    EXPECT_EQ(FRejected, Rejected) << "the dialog below took the key";
    EXPECT_TRUE(FHost.isVisible());
    Entry->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(StandEscape, TheEntrysOwnEscapeComesFirstAndAFormThatTakesEscapeKeepsIt) {
  TForm F = Make({u"cmdClose"_s});
  TStandEntry* Entry = FStand->Show(F.Widget);
  int Own = 0;
  Entry->SetEscape([&] { ++Own; });
  QTest::keyClick(F.Field, Qt::Key_Escape);
  EXPECT_EQ(Own, 1);
  EXPECT_TRUE(FRan->isEmpty());
  // With a modifier it is not Escape alone.
  QTest::keyClick(F.Field, Qt::Key_Escape, Qt::ControlModifier);
  EXPECT_EQ(Own, 1);
  Entry->Close();

  auto* Form = new TOwnEscapeForm;
  TForm G = Make({u"cmdClose"_s}, Form);
  FStand->Show(Form);
  QTest::keyClick(G.Field, Qt::Key_Escape);
  EXPECT_EQ(Form->Escapes, 1);
  EXPECT_TRUE(FRan->isEmpty()) << "the form's own Escape, not its close button";
  EXPECT_EQ(FRejected, 0);
}

TEST_F(StandEscape, AShownFormGetsOneFocusRingThatFollowsTheFocus) {
  TForm F = Make({u"cmdClose"_s});
  FStand->Show(F.Widget);
  const QList<TMaskFocusRing*> Rings = F.Widget->findChildren<TMaskFocusRing*>();
  ASSERT_EQ(Rings.size(), 1);
  EXPECT_EQ(Rings.first()->Target(), F.Field);
  F.Widget->findChild<QPushButton*>(u"cmdClose"_s)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Rings.first()->Target(), F.Widget->findChild<QPushButton*>(u"cmdClose"_s));

  // A form with a ring of its own keeps only that one.
  auto* Own = new QWidget;
  new TMaskFocusRing(Own);
  Make({}, Own);
  FStand->Show(Own);
  EXPECT_EQ(Own->findChildren<TMaskFocusRing*>().size(), 1);
}
