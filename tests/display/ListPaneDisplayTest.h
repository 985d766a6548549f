#pragma once

// The list panes (vehicles, parking place) of the signed-in window on a real
// X server, light, in the program's dark and under a desktop's dark palette
// (KDE Breeze Dark), with the panes' browser as a widget: the window at the
// screen's top left corner, cars in a pane's car list, clicks through the X
// server at a control's on-screen centre after checking that the screen
// shows that control there.

#include "../gui/MaskWindowTestSupport.h"
#include "../gui/PaneBrowser.h"
#include "../gui/StoredRowsTestSupport.h"

#include "DesktopPalettes.h"
#include "XTestInput.h"
#include "components/KTV.DataList.CardView.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QThreadPool>
#include <QToolButton>

#include <map>

inline constexpr int SettleMs = 15000;

struct TAppearance {
  const char* Name;
  bool Dark;            // the program's appearance
  bool DesktopPalette;  // the desktop hands over Breeze Dark's palette
};

inline const TAppearance Appearances[] = {
    {"light", false, false},
    {"dark", true, false},
    {"Breeze Dark", true, true},
};

// One pane's toolbar by its names.
struct TPaneBar {
  TListGroup Group;
  const char* Bar;
  const char* Search;
  const char* Cards;
  const char* Table;
  const char* Count;
};

inline const TPaneBar PaneBars[] = {
    {lgVehicles, "tbVehicles", "seVehiclesSearch", "tbVehiclesListTypeKTV", "tbVehiclesListTypeTable", "lblCarsCount"},
    {lgParking, "tbParkingPlace", "sePPSearch", "tbParkingListTypeKTV", "tbParkingListTypeTable", "lblParkingCount"},
};

inline QRect ScreenRect(const QWidget* AWidget) { return QRect(AWidget->mapToGlobal(QPoint(0, 0)), AWidget->size()); }

inline std::string Str(const QRect& R) {
  return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
}

// Counts the mouse releases the window's widgets receive: a click through
// the X server has arrived when its release has.
class TReleaseCounter final : public QObject {
public:
  TReleaseCounter() { qApp->installEventFilter(this); }
  ~TReleaseCounter() override { qApp->removeEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::MouseButtonRelease && AWatched->isWidgetType()) ++Count;
    return false;
  }
};

class TListPaneDisplayTest : public TStoredRowsTest {
protected:
  void SetUp() override {
    TStoredRowsTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(XTestInput::Available());
    FOriginalPalette = QApplication::palette();
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    TStoredRowsTest::TearDown();
    QApplication::setPalette(FOriginalPalette);
  }

  // The signed-in window in AAppearance at the screen's top left corner.
  void Start(const TAppearance& AAppearance) {
    QApplication::setPalette(AAppearance.DesktopPalette ? BreezeDarkPalette() : FOriginalPalette);
    auto* Browser = new TPaneBrowser;
    if (FWindow) Remake(AAppearance.Dark, PaneBrowserDeps(Browser));
    else Make(AAppearance.Dark, PaneBrowserDeps(Browser));
    ShowSignedIn();
    W().UnlockWindow();
    W().move(0, 0);
    ++FRound;
  }
  void Resize(int AWidth, int AHeight) {
    W().resize(AWidth, AHeight);
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return W().size() == QSize(AWidth, AHeight).expandedTo(W().minimumSize()) && !W().RelayoutPending(); },
        SettleMs));
    Settle();
  }
  void ShowPane(const TPaneBar& APane) {
    if (APane.Group == lgVehicles) W().CarsOnButtonClick(W().VehicleButton(0));
    else W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
    Settle();
  }
  TKTVDataList& Cars(TListGroup AGroup) { return *L(AGroup, 0); }
  // ACount cars in the pane's car list, "Fahrzeug <round>-<pane>-<n>";
  // their listing ids (the main database stays across the rounds).
  QStringList Fill(const TPaneBar& APane, int ACount) {
    QStringList Ids;
    for (int I = ACount; I >= 1; --I) {
      const QString Id = QStringLiteral("r%1-%2-%3").arg(FRound).arg(int(APane.Group)).arg(I);
      Ids.prepend(Id);
      if (APane.Group == lgVehicles) {
        std::unique_ptr<TDataEntry> Ad = MarkedAd(sePKW, Id, false);
        Ad->Marketplace = mpMobile;
        Ad->SetURL(QStringLiteral("https://suchen.mobile.de/fahrzeuge/details.html?id=%1").arg(Id));
        Cars(lgVehicles).AddDataEntry(std::move(Ad), dmCars, true);
      } else {
        TDataEntry& Ad = StoredParkedAd(Cars(lgParking), sePKW, Id);
        Ad.Marketplace = mpMobile;
      }
    }
    Settle();
    return Ids;
  }
  // Every task of the pool done, its answer served, the layouts redone.
  void Settle() {
    QThreadPool::globalInstance()->waitForDone();
    ServePostedSoFar();
    QCoreApplication::processEvents();
    ServePostedSoFar();
  }
  template <class T = QWidget>
  T* Named(const char* AName) {
    return W().findChild<T*>(QLatin1String(AName));
  }
  // A click through the X server at AControl's on-screen centre, which must
  // be what the screen shows there; its place on the screen.
  QPoint Click(const QWidget* AControl) {
    QPoint At;
    if (auto On = XTestInput::PointOn(AControl, At); !On) {
      ADD_FAILURE() << On.message();
      return At;
    }
    TReleaseCounter Releases;
    EXPECT_TRUE(XTestInput::ClickAt(At));
    EXPECT_TRUE(ServeEventsUntil([&] { return Releases.Count > 0; }, SettleMs)) << "the click did not arrive";
    Settle();
    return At;
  }
  // The bar's controls (its buttons, search box and count; not the parts of
  // the search box) that show, by name or text.
  std::map<std::string, QWidget*> Controls(const TPaneBar& APane) {
    std::map<std::string, QWidget*> Found;
    auto* Bar = Named(APane.Bar);
    for (QWidget* C : Bar->findChildren<QWidget*>()) {
      if (!C->isVisible()) continue;
      const bool Part = qobject_cast<QLineEdit*>(C->parentWidget()) != nullptr;
      std::string Key;
      if (auto* B = qobject_cast<QAbstractButton*>(C); B && !Part) {
        Key = (B->objectName().isEmpty() ? B->text() : B->objectName()).toStdString();
        if (B->text().isEmpty() && B->objectName().isEmpty() && qobject_cast<QToolButton*>(B) &&
            static_cast<QToolButton*>(B)->defaultAction())
          Key = static_cast<QToolButton*>(B)->defaultAction()->objectName().toStdString();
      } else if (qobject_cast<QLineEdit*>(C) || C == Named(APane.Count)) {
        Key = C->objectName().toStdString();
      }
      if (!Key.empty()) Found[Key] = C;
    }
    return Found;
  }
  std::map<std::string, QRect> Places(const TPaneBar& APane) {
    std::map<std::string, QRect> R;
    for (const auto& [Name, C] : Controls(APane)) R[Name] = ScreenRect(C);
    return R;
  }

  QPalette FOriginalPalette;
  int FRound = 0;
};
