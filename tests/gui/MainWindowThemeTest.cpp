// The theme follows the data module's appearance: the window's fill, its
// style sheet and the theme of the 27 lists (the sale service's list keeps
// its own); asked to, it clears the lists' caches once.

#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMap>

namespace {

// Rebuilds the main window in the dark and the light appearance, calls UpdateTheme and reads the
// result back from the window, its lists and grabbed pixels. The argument of UpdateTheme decides
// about the caches: with false no list may ask for a clear, with true a list that asks does so a
// single time. The fixture adds nothing to the shared one but its own suite name.
class MainWindowTheme : public TMainWindowTest {};

TEST_F(MainWindowTheme, FillStyleSheetAndListsFollowTheAppearance) {
  for (const bool Dark : {true, false}) {
    Remake(Dark);
    W().UpdateTheme(false);
    const char* What = Dark ? "dark" : "light";
    EXPECT_EQ(W().FillColor(), Dark ? 0xFF000000u : 0xFFFFFFFFu) << What;
    EXPECT_EQ(W().palette().color(QPalette::Window), QColor::fromRgba(W().FillColor())) << What;
    QFile Style(ResourcesDir() + (Dark ? QStringLiteral("/styles/base_dark.qss") : QStringLiteral("/styles/base_light.qss")));
    ASSERT_TRUE(Style.open(QIODevice::ReadOnly)) << What;
    EXPECT_EQ(W().styleSheet(), QString::fromUtf8(Style.readAll())) << What;
    // Counting the themed lists guards the loop: with an empty or shorter instance table the
    // checks inside would pass without having run.
    int Themed = 0;
    for (const TListInstance& I : MainWindowListInstances()) {
      const TKTVDataListTheme Theme = L(I.Group, I.Index)->Theme();
      if (I.Group == lgFlinkmarkt) {
        EXPECT_EQ(Theme, pdtLight) << What << ": the sale service's list stays";
      } else {
        EXPECT_EQ(Theme, Dark ? pdtDark : pdtLight) << What << ": " << I.Name;
        ++Themed;
      }
    }
    EXPECT_EQ(Themed, 27);
  }
}

TEST_F(MainWindowTheme, WithCacheClearingEveryCachedListIsClearedOnce) {
  Make(true);
  QMap<QString, QString> Cleared;
  for (const TListInstance& I : MainWindowListInstances())
    QObject::connect(&L(I.Group, I.Index)->Model(), &TKTVDataListModel::CacheClearRequested, &W(),
                     [&Cleared, Name = QString::fromLatin1(I.Name)](TKTVClearCacheType AType) {
                       // One letter is appended per signal, so a second clear of the same list
                       // reads "AA" and another kind of clear leaves an "N"; comparing with "A"
                       // below checks number and kind at once.
                       Cleared[Name] += AType == ksClearCacheAll ? u'A' : u'N';
                     });
  W().UpdateTheme(false);
  EXPECT_TRUE(Cleared.isEmpty());
  Forwarding.UpdateTheme(true);
  EXPECT_EQ(Cleared.size(), 25);
  for (auto It = Cleared.cbegin(); It != Cleared.cend(); ++It) EXPECT_EQ(It.value(), QStringLiteral("A")) << It.key().toStdString();
}

TEST_F(MainWindowTheme, TheAreaBelowTheCardsTakesTheListsFill) {
  for (const bool Dark : {true, false}) {
    Remake(Dark);
    AddCars(lgVehicles, 0, 1);
    ShowSignedIn();
    Forwarding.OpenVehicleList(sePKW);
    QCoreApplication::processEvents();
    const QImage Shot = L(lgVehicles, 0)->grab().toImage();
    // The sample point lies 20 pixels above the bottom edge; the height must exceed 300 so that
    // the single card at the top does not reach down to it.
    ASSERT_GT(Shot.height(), 300);
    EXPECT_EQ(Shot.pixelColor(Shot.width() / 2, Shot.height() - 20), QColor::fromRgba(Dark ? 0xFF000000 : 0xFFFFFFFF))
        << (Dark ? "dark" : "light");
    // The detail card under the table, made after the theme was set, too.
    W().acVehiclesListTypeTableExecute();
    QCoreApplication::processEvents();
    const QImage Table = L(lgVehicles, 0)->grab().toImage();
    EXPECT_EQ(Table.pixelColor(Table.width() / 2, Table.height() - 20), QColor::fromRgba(Dark ? 0xFF000000 : 0xFFFFFFFF))
        << (Dark ? "dark" : "light") << ", table";
  }
}

}  // namespace
