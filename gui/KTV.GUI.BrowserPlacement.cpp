/*
 * Moves the one browser widget between the registered pane containers and keeps the activity
 * indicator in step with its loads. SetPane has to come before PlaceBrowser, which cuts the old
 * signal connections, reparents the widget and connects again for panes other than 0. The load
 * handlers go by the shell's current tab, not by the pane, so FRunningTab remembers which
 * indicator is on.
 */
#include "gui/KTV.GUI.BrowserPlacement.h"

#include "app/KTV.App.WindowContext.h"

#include <QLayout>
#include <QVBoxLayout>

QString TBrowserPlacement::PaneName(int APane) {
  switch (APane) {
    case 0: return QStringLiteral("pBrowserStart");
    case 1: return QStringLiteral("pCarsRight");
    case 2: return QStringLiteral("pParkingRight");
    case 3: return QStringLiteral("pParallelSearchRight");
    case 4: return QStringLiteral("pPRVehiclesRight");
    case 5: return QStringLiteral("pTPVehiclesRight");
    default: return QString();
  }
}

TBrowserPlacement::TBrowserPlacement(IShell& AShell, IBrowserView& ABrowser, std::function<bool()> AIsDark,
                                     QObject* AParent)
    : QObject(AParent), FShell(AShell), FBrowser(ABrowser), FWidget(dynamic_cast<QWidget*>(&ABrowser)) {
  // The cast crosses from the interface to QWidget and gives null for a browser that is none;
  // qFatal then ends the program.
  if (!FWidget) qFatal("TBrowserPlacement: the browser is no widget");
  FIsDark = AIsDark ? std::move(AIsDark) : [] {
    IWindowContext* Context = WindowContext();
    return Context && Context->IsDarkMode();
  };
}

TBrowserPlacement::~TBrowserPlacement() {
  Disconnect();
}

void TBrowserPlacement::SetPane(int APane, QWidget* AContainer) {
  if (APane < 0 || APane >= PaneCount) return;
  FPanes[APane] = AContainer;
  // PlaceBrowser calls layout()->addWidget unchecked, so a container needs a layout from here on.
  if (AContainer && !AContainer->layout()) {
    auto* Layout = new QVBoxLayout(AContainer);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
  }
}

QWidget* TBrowserPlacement::Pane(int APane) const {
  return APane >= 0 && APane < PaneCount ? FPanes[APane].data() : nullptr;
}

void TBrowserPlacement::Disconnect() {
  QObject::disconnect(FStarted);
  QObject::disconnect(FFinished);
}

void TBrowserPlacement::PlaceBrowser(int APane) {
  QWidget* Container = Pane(APane);
  if (!Container || !FWidget) return;

  // Whatever ran in the old pane ends with the move.
  Disconnect();
  // With the signals cut, no LoadFinished would switch a running indicator off.
  StopIndicator();

  FBrowser.ShowAboutBlank(FIsDark());
  FBrowser.SetCacheEnabled(false);

  // setParent hides a widget, so its state is restored below. isHidden is asked because isVisible
  // is also false when merely an ancestor is hidden.
  const bool Shown = !FWidget->isHidden();
  if (FWidget->parentWidget() != Container) {
    FWidget->setParent(Container);  // leaves the old container's layout
    Container->layout()->addWidget(FWidget);
  } else if (Container->layout()->indexOf(FWidget) < 0) {
    Container->layout()->addWidget(FWidget);
  }
  FWidget->setVisible(Shown);
  FCurrentPane = APane;

  if (APane == 0) return;
  FStarted = connect(FBrowser.Events(), &TBrowserEvents::LoadStarted, this, [this] { OnLoadStarted(); });
  FFinished = connect(FBrowser.Events(), &TBrowserEvents::LoadFinished, this, [this] { OnLoadFinished(); });
}

void TBrowserPlacement::OnLoadStarted() {
  const TMainTab Tab = FShell.CurrentTab();
  if (BrowserActivityIndicator(Tab).isEmpty()) return;
  // Only one running tab is remembered: a start on tab 2 while tab 1 still runs must stop 1 first,
  // or its number would be lost.
  if (FRunningTab >= 0 && FRunningTab != Tab) StopIndicator();
  FRunningTab = Tab;
  FShell.SetBrowserActivity(Tab, true);
}

void TBrowserPlacement::OnLoadFinished() {
  const TMainTab Tab = FShell.CurrentTab();
  // An indicator started on another tab stops too: nothing else would.
  if (FRunningTab >= 0 && FRunningTab != Tab) StopIndicator();
  if (BrowserActivityIndicator(Tab).isEmpty()) return;
  FRunningTab = -1;
  FShell.SetBrowserActivity(Tab, false);
}

void TBrowserPlacement::StopIndicator() {
  if (FRunningTab < 0) return;
  const auto Tab = static_cast<TMainTab>(FRunningTab);
  // Cleared before the shell is called, so a nested call finds nothing left to stop.
  FRunningTab = -1;
  FShell.SetBrowserActivity(Tab, false);
}
