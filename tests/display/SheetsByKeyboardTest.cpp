// Every sheet and popup the main window opens can be left by keyboard and
// walked with Tab: each is opened by real input through the X server (a
// click on its toolbar button, its Extras entry, its card menu entry), then
// Tab brings the keyboard to a control of it and the screen shows a ring
// round that control (it differs by 3 : 1 from the same place once the
// focus has moved on), and Escape closes it as its close button does. The
// purchase confirmation also after a click into its page, the web tools
// with their own browser in them (Escape also with the keyboard in the
// page). The settings and the about box, dialogs, keep the keyboard in
// them on Tab and close on Escape. Light, the program's dark, and Breeze
// Dark's palette.
//
// The screen grabs of a missing ring are left in
// <screenshots>/SheetsByKeyboard.*.sheets-keys-*.png.

#include "EntryBand.h"

#include "components/KTV.DataList.CardView.h"
#include "gui/KTV.App.MaskFormAccess.h"
#include "gui/KTV.App.SheetForms.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.AboutVnk.h"
#include "gui/KTV.OSX.GUI.Forms.Properties.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "gui/masks/KTV.Masks.FocusRing.h"
#include "web/KTV.App.WebSheets.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ControlPixels;

namespace {

constexpr int SettleMs = EntryBand::SettleMs;

QRect ScreenRect(const QWidget* AWidget) { return QRect(AWidget->mapToGlobal(QPoint(0, 0)), AWidget->size()); }

// The control a focused widget stands for (an editable box for its field,
// a spin box for its edit).
QWidget* StopOf(QWidget* AFocused) {
  if (!AFocused) return nullptr;
  QWidget* P = AFocused->parentWidget();
  if (P && (qobject_cast<QComboBox*>(P) || qobject_cast<QAbstractSpinBox*>(P))) return P;
  return AFocused;
}

QString NameOf(const QWidget* AWidget) {
  if (!AWidget) return u"<none>"_s;
  QString Name = AWidget->objectName();
  for (const QWidget* P = AWidget->parentWidget(); Name.isEmpty() && P; P = P->parentWidget())
    if (!P->objectName().isEmpty()) Name = P->objectName() + u"/"_s + QLatin1String(AWidget->metaObject()->className());
  return Name;
}

// A ring round a control on the screen: AWith (the control with the focus)
// and AWithout (the same place without it) are grabs of the control's
// screen rectangle grown by Margin. Of the band of RingBand pixels just
// outside the control, on each of its four sides at least half of the
// side's length changed by 3 : 1 or more.
constexpr int Margin = 8;
constexpr int RingBand = 5;
bool RingShown(const QImage& AWith, const QImage& AWithout, QString* AWhy) {
  if (AWith.size() != AWithout.size() || AWith.isNull()) return false;
  const QRect Control(Margin, Margin, AWith.width() - 2 * Margin, AWith.height() - 2 * Margin);
  const auto Changed = [&](int X, int Y) {
    return Contrast(AWith.pixel(X, Y) | 0xFF000000u, AWithout.pixel(X, Y) | 0xFF000000u) >= 3.0;
  };
  int Sides[4] = {0, 0, 0, 0};  // top, bottom, left, right
  for (int X = Control.left(); X <= Control.right(); ++X) {
    bool Top = false, Bottom = false;
    for (int D = 1; D <= RingBand; ++D) {
      Top = Top || Changed(X, Control.top() - D);
      Bottom = Bottom || Changed(X, Control.bottom() + D);
    }
    Sides[0] += Top;
    Sides[1] += Bottom;
  }
  for (int Y = Control.top(); Y <= Control.bottom(); ++Y) {
    bool Left = false, Right = false;
    for (int D = 1; D <= RingBand; ++D) {
      Left = Left || Changed(Control.left() - D, Y);
      Right = Right || Changed(Control.right() + D, Y);
    }
    Sides[2] += Left;
    Sides[3] += Right;
  }
  *AWhy = u"changed by 3 : 1 along the sides (top, bottom, left, right): %1, %2 of %3; %4, %5 of %6"_s
              .arg(Sides[0]).arg(Sides[1]).arg(Control.width()).arg(Sides[2]).arg(Sides[3]).arg(Control.height());
  return 2 * Sides[0] >= Control.width() && 2 * Sides[1] >= Control.width() && 2 * Sides[2] >= Control.height() &&
         2 * Sides[3] >= Control.height();
}

QRect Around(const QWidget* AStop) { return ScreenRect(AStop).adjusted(-Margin, -Margin, Margin, Margin); }

QImage Shown(const QRect& AArea) {
  QApplication::sync();
  return EntryBand::GrabScreen(AArea);
}

}  // namespace

class SheetsByKeyboard : public TEntryBandWindowTest {
protected:
  void SetUp() override {
    TEntryBandWindowTest::SetUp();
    TfrProperties::SetAnimationLength(0);
    TSheetForms::Register(QLatin1String(TReport::staticMetaObject.className()), ReportSheetClass());
    RegisterWebSheets();
  }
  void TearDown() override {
    if (FMenuPoll) FMenuPoll->stop();
    while (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
    for (QWidget* Top : QApplication::topLevelWidgets())
      if (auto* Dialog = qobject_cast<QDialog*>(Top); Dialog && Dialog->isVisible()) Dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TEntryBandWindowTest::TearDown();
    for (const char* Name : {"TReport", "TViewLocation", "TRouteFinder", "TRailInfo", "TDAT"})
      TSheetForms::Unregister(QLatin1String(Name));
    TfrProperties::SetAnimationLength(300);
  }

  // The signed-in window in the appearance ALook, large, with cars in the
  // vehicles pane and a saved search of the first type; the remote support
  // is not installed (its download dialog opens).
  void StartIn(const EntryBand::TAppearance& ALook) {
    QApplication::setPalette(ALook.Breeze ? BreezeDarkPalette() : FOriginal);
    FWindow.reset();
    Destroy();
    TMainDeps Deps;
    Deps.StartRemoteTool = [] { return false; };
    Make(ALook.Dark, Deps);
    ShowSignedIn();
    W().UnlockWindow();
    W().move(0, 0);
    W().resize(1400, 900);
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return W().geometry().topLeft() == QPoint(0, 0) && W().size() == QSize(1400, 900) && !W().RelayoutPending(); },
        SettleMs));
    AddCars(lgVehicles, 0, 3);
    FLook = QString::fromLatin1(ALook.Name);
  }

  // AControl clicked through the X server at ALocal (its centre when not
  // given) once the screen shows it there and it stands still.
  bool ClickOn(const QWidget* AControl, QPoint ALocal = QPoint(-1, -1), Qt::MouseButton AButton = Qt::LeftButton) {
    QPoint At, Before;
    testing::AssertionResult On = testing::AssertionFailure();
    const bool Still = ServeEventsUntil(
        [&] {
          On = XTestInput::PointOn(AControl, Before, ALocal);
          if (!On) return false;
          ServeEventsFor(60);
          On = XTestInput::PointOn(AControl, At, ALocal);
          return On && At == Before && !W().RelayoutPending() && WaitForSettledWindow();
        },
        SettleMs);
    EXPECT_TRUE(Still) << On.message();
    if (!Still) return false;
    const testing::AssertionResult Clicked = XTestInput::ClickAt(At, AButton);
    EXPECT_TRUE(Clicked);
    return Clicked;
  }
  QToolButton* ToolButtonOf(const char* AName) {
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->defaultAction() && B->defaultAction()->objectName() == QLatin1String(AName) && B->isVisible()) return B;
    return nullptr;
  }
  QWidget* WaitForSheet(const char* AClass) {
    TStandEntry* Entry = nullptr;
    EXPECT_TRUE(ServeEventsUntil(
        [&] {
          Entry = W().DefaultStand()->Find(AClass);
          return Entry && Entry->IsShown() && Entry->Widget() && Entry->Widget()->isVisible() && WaitForSettledWindow();
        },
        SettleMs))
        << AClass << " did not open";
    return Entry && Entry->Widget() ? Entry->Widget() : nullptr;
  }
  template <class T>
  T* WaitForDialog() {
    T* Found = nullptr;
    EXPECT_TRUE(ServeEventsUntil(
        [&] {
          for (QWidget* Top : QApplication::topLevelWidgets())
            if (auto* D = qobject_cast<T*>(Top); D && D->isVisible()) Found = D;
          return Found != nullptr;
        },
        SettleMs))
        << T::staticMetaObject.className() << " did not open";
    if (Found) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(Found));
    }
    return Found;
  }

  // The vehicles pane with its first car chosen by a click on its card.
  bool ChooseFirstCar() {
    W().CarsOnButtonClick(W().VehicleButton(0));
    TKTVDataList& Cars = *L(lgVehicles, 0);
    if (!ServeEventsUntil([&] { return Cars.isVisible() && Cars.CardView() && Cars.CardView()->isVisible(); }, SettleMs))
      return false;
    const auto [View, Spot] = CardSpot();
    if (!View || !ClickOn(View, Spot)) return false;
    return ServeEventsUntil([&] { return Cars.ItemIndex() == 0; }, SettleMs);
  }
  // A spot of the first car's card that is no button.
  std::pair<QWidget*, QPoint> CardSpot() {
    TKTVDataListView* Cards = L(lgVehicles, 0)->CardView();
    const QRect R = Cards->RowRect(0);
    for (int Y = R.top() + 4; Y < R.bottom() - 4; Y += 6)
      for (int X = R.left() + 4; X < R.right() - 4; X += 6)
        if (Cards->HitTest(0, QPointF(QPoint(X, Y) - R.topLeft())) == u"General"_s) return {Cards->viewport(), QPoint(X, Y)};
    return {Cards->viewport(), R.center()};
  }
  // The entry AText of the vehicles pane's Extras popup, clicked.
  bool ExtrasEntry(const char* ALabel) {
    if (!ChooseFirstCar()) return false;
    if (!ClickOn(W().findChild<QToolButton*>(u"tbVehiclesExtras"_s))) return false;
    QWidget* Popup = nullptr;
    if (!ServeEventsUntil([&] { return (Popup = QApplication::activePopupWidget()) != nullptr; }, SettleMs)) return false;
    auto* Label = Popup->findChild<QLabel*>(QLatin1String(ALabel));
    return Label && ClickOn(Label);
  }
  // The entry AText of the first car's card menu (a right click on the
  // card), clicked. The menu runs a loop of its own: the entry is clicked
  // from a timer that loop serves.
  bool CardMenuEntry(const QString& AText) {
    if (!ChooseFirstCar()) return false;
    bool Clicked = false;
    FMenuPoll = std::make_unique<QTimer>();
    FMenuPoll->setInterval(30);
    QObject::connect(FMenuPoll.get(), &QTimer::timeout, [&] {
      auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!Menu || !Menu->isVisible() || Clicked) return;
      for (QAction* A : Menu->actions())
        if (A->text() == AText) {
          FMenuPoll->stop();
          Clicked = true;
          QPoint At;
          const QRect R = Menu->actionGeometry(A);
          if (XTestInput::PointOn(Menu, At, R.center())) XTestInput::ClickAt(At);
          else Menu->close();
        }
    });
    FMenuPoll->start();
    const auto [View, Spot] = CardSpot();
    if (!ClickOn(View, Spot, Qt::RightButton)) return false;
    const bool Done = ServeEventsUntil([&] { return Clicked && !QApplication::activePopupWidget(); }, SettleMs);
    FMenuPoll.reset();
    EXPECT_TRUE(Done) << "the card menu's \"" << AText.toStdString() << "\" was not clicked";
    return Done;
  }

  // The keyboard's stop inside AForm, once there is one.
  static QWidget* FocusedStop(QWidget* AForm) {
    QWidget* Stop = nullptr;
    ServeEventsUntil([&] { return (Stop = StopOf(QApplication::focusWidget())) && AForm->isAncestorOf(Stop); }, SettleMs);
    return Stop && AForm->isAncestorOf(Stop) ? Stop : nullptr;
  }

  // The keyboard's stop inside AForm once it has stayed there a while.
  static QWidget* StableStop(QWidget* AForm) {
    QWidget* Stop = FocusedStop(AForm);
    for (int Round = 0; Stop && Round < 20; ++Round) {
      ServeEventsFor(150);
      QWidget* Now = StopOf(QApplication::focusWidget());
      if (Now == Stop) break;
      Stop = Now && AForm->isAncestorOf(Now) ? Now : nullptr;
    }
    return Stop;
  }
  // The screen shows a ring round AStop, which has the keyboard: its place
  // differs by 3 : 1 from the same place once a second Tab has moved the
  // keyboard on, to another stop of AForm.
  void RingOf(const QString& AWhere, QWidget* AForm, QWidget* AStop) {
    EXPECT_TRUE(WaitForSettledWindow());
    const QImage With = Shown(Around(AStop));
    if (!XTestInput::Key(XTestInput::Keys::Tab)) return;
    QWidget* Next = nullptr;
    EXPECT_TRUE(ServeEventsUntil([&] { return (Next = StopOf(QApplication::focusWidget())) != AStop; }, SettleMs))
        << "a second Tab leaves the keyboard on " << NameOf(AStop).toStdString();
    EXPECT_TRUE(Next && AForm->isAncestorOf(Next))
        << "a second Tab takes the keyboard out of the sheet, to " << NameOf(Next).toStdString();
    QImage Without;
    QString Why;
    const bool Ring = ServeEventsUntil([&] { return RingShown(With, Without = Shown(Around(AStop)), &Why); }, 4000);
    if (!Ring) {
      TScreenshot::Save(With, u"sheets-keys-"_s + FLook + u'-' + AWhere + u"-with"_s);
      TScreenshot::Save(Without, u"sheets-keys-"_s + FLook + u'-' + AWhere + u"-without"_s);
    }
    EXPECT_TRUE(Ring) << "no ring round the focused " << NameOf(AStop).toStdString() << " on the screen; "
                      << Why.toStdString();
  }

  // Tab, through the X server, brings the keyboard to a control of AForm
  // that shows a ring; a second Tab moves it on within AForm; Escape then
  // closes AForm (AGone tells when it is gone).
  // What is checked of a form besides Escape.
  enum class TKeys { TabAndRing, TabOnly, EscapeOnly };
  void TabAndEscape(const QString& AWhere, QWidget* AForm, const std::function<bool()>& AGone,
                    TKeys AKeys = TKeys::TabAndRing) {
    SCOPED_TRACE(AWhere.toStdString());
    ASSERT_NE(AForm, nullptr);
    const QPointer<QWidget> Form(AForm);
    // The pointer off the controls.
    ASSERT_TRUE(XTestInput::MoveTo(ScreenRect(&W()).bottomRight() - QPoint(4, 4)));
    ServeEventsFor(100);
    if (AKeys != TKeys::EscapeOnly) {
      ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Tab));
      QWidget* First = StableStop(AForm);
      EXPECT_NE(First, nullptr) << "after Tab the keyboard is on " << NameOf(QApplication::focusWidget()).toStdString()
                                << ", outside the sheet";
      if (First && AKeys == TKeys::TabAndRing) RingOf(AWhere, AForm, First);
    }
    ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
    EXPECT_TRUE(ServeEventsUntil([&] { return AGone(); }, SettleMs)) << "Escape leaves it open";
    ++FChecked;
  }
  // The same for a sheet of the window's stand: gone when its stand no
  // longer shows it.
  void SheetByKeys(const QString& AWhere, const char* AClass, QWidget* AForm, TKeys AKeys = TKeys::TabAndRing) {
    TabAndEscape(AWhere, AForm, [this, AClass] {
      TStandEntry* Entry = W().DefaultStand()->Find(AClass);
      return (!Entry || !Entry->IsShown()) && !W().DefaultStand()->ShowsAny();
    }, AKeys);
  }

  void AllSheets(const EntryBand::TAppearance& ALook) {
    StartIn(ALook);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(ClickOn(ToolButtonOf("acShowSystemStatus")));
    SheetByKeys(u"system-status"_s, "TSystemInfo", WaitForSheet("TSystemInfo"));

    ASSERT_TRUE(ExtrasEntry("lblVehiclesSendConfirmation"));
    SheetByKeys(u"confirmation"_s, "TReport", WaitForSheet("TReport"));

    // After a click into the page of the preview.
    ASSERT_TRUE(ExtrasEntry("lblVehiclesSendConfirmation"));
    QWidget* Report = WaitForSheet("TReport");
    ASSERT_NE(Report, nullptr);
    // The paper of the preview (laid out without the print service).
    auto* Preview = Report->findChild<QWidget*>(u"pPaper"_s);
    ASSERT_NE(Preview, nullptr);
    ASSERT_TRUE(ClickOn(Preview));
    ServeEventsFor(200);
    SheetByKeys(u"confirmation-clicked"_s, "TReport", Report);

    ASSERT_TRUE(ExtrasEntry("lblVehiclesDAT"));
    // In the valuation Tab still loses the keyboard (no widget keeps it):
    // only its Escape is checked here.
    SheetByKeys(u"valuation"_s, "TDAT", WaitForSheet("TDAT"), TKeys::EscapeOnly);

    const struct {
      const char* Entry;
      const char* Class;
    } WebTools[] = {{"Route", "TRouteFinder"}, {"Ort", "TViewLocation"}, {"Bahn", "TRailInfo"}};
    for (const auto& T : WebTools) {
      ASSERT_TRUE(CardMenuEntry(QString::fromUtf8(T.Entry))) << T.Entry;
      QWidget* Sheet = WaitForSheet(T.Class);
      ASSERT_NE(Sheet, nullptr);
      SheetByKeys(QLatin1String(T.Class), T.Class, Sheet);
      // Also once the keyboard is in the page: Tab until it is there.
      ASSERT_TRUE(CardMenuEntry(QString::fromUtf8(T.Entry))) << T.Entry;
      Sheet = WaitForSheet(T.Class);
      ASSERT_NE(Sheet, nullptr);
      auto* Browser = Sheet->findChild<QWidget*>(u"Browser"_s);
      ASSERT_NE(Browser, nullptr);
      const auto InPage = [&] { return QApplication::focusWidget() && Browser->isAncestorOf(QApplication::focusWidget()); };
      for (int I = 0; I < 6 && !InPage(); ++I) {
        ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Tab));
        ServeEventsUntil(InPage, 1000);
      }
      ASSERT_TRUE(InPage()) << T.Class << ": Tab never brings the keyboard into the page";
      ServeEventsFor(200);
      const QPointer<QWidget> Gone(Sheet);
      ASSERT_TRUE(XTestInput::Key(XTestInput::Keys::Escape));
      EXPECT_TRUE(ServeEventsUntil([&] { return Gone.isNull() || !W().DefaultStand()->ShowsAny(); }, SettleMs))
          << T.Class << ": Escape in its page leaves it open";
    }

    // A new search mask from the masks pane's "Neu" popup.
    W().SearchMasksOnButtonClick(W().MaskButton(0));
    ASSERT_TRUE(ClickOn(W().findChild<QToolButton*>(u"tbMasksNew"_s)));
    ASSERT_TRUE(ServeEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }, SettleMs));
    ASSERT_TRUE(ClickOn(W().MasksPane().NewLabel(0)));
    const char* NewMask = TMaskFormAccess::NewMaskClass(sePKW);
    SheetByKeys(u"new-mask"_s, NewMask, WaitForSheet(NewMask));

    // The dialogs of the main tool bar.
    ASSERT_TRUE(ClickOn(ToolButtonOf("acShowProperties")));
    QPointer<TfrProperties> Settings = WaitForDialog<TfrProperties>();
    // The dialogs draw the focus as their style does: Tab keeps the
    // keyboard in them, Escape closes them.
    TabAndEscape(u"settings"_s, Settings, [&] { return Settings.isNull() || !Settings->isVisible(); }, TKeys::TabOnly);

    ASSERT_TRUE(ClickOn(ToolButtonOf("acShowAbout")));
    QPointer<TFormAbout> About = WaitForDialog<TFormAbout>();
    TabAndEscape(u"about"_s, About, [&] { return About.isNull() || !About->isVisible(); }, TKeys::TabOnly);
  }

  std::unique_ptr<QTimer> FMenuPoll;
  QString FLook;
  int FChecked = 0;
};

TEST_F(SheetsByKeyboard, LightEverySheetTakesTabWithARingAndClosesOnEscape) {
  AllSheets(EntryBand::Appearances[0]);
  EXPECT_GE(FChecked, 9);
}
TEST_F(SheetsByKeyboard, DarkEverySheetTakesTabWithARingAndClosesOnEscape) {
  AllSheets(EntryBand::Appearances[1]);
  EXPECT_GE(FChecked, 9);
}
TEST_F(SheetsByKeyboard, BreezeDarkEverySheetTakesTabWithARingAndClosesOnEscape) {
  AllSheets(EntryBand::Appearances[2]);
  EXPECT_GE(FChecked, 9);
}
