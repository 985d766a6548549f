#include "gui/KTV.GUI.StandGeometry.h"

#include "core/KTV.SysUtils.h"

#include <algorithm>

TSheetGeometry SheetGeometry(const QSize& ABase, const QSize& AForm) {
  TSheetGeometry G;
  const double BaseW = ABase.width();
  const double BaseH = ABase.height();
  G.Height = int(Round(std::min<double>(AForm.height(), BaseH)));
  G.FreeHeight = int(Round(BaseH - G.Height));
  G.Width = int(Round(std::min<double>(AForm.width(), BaseW)));
  // Through the percentage, so that a few pixels of difference round away
  // and a form nearly as wide as the base layout fills it.
  G.Percent = BaseW > 0 ? int(Round((BaseW - G.Width) * 100.0 / BaseW)) : 0;
  G.Side = int(Round(G.Percent * BaseW / 100.0 / 2.0));
  G.Margins = QMargins(G.Side, 0, G.Side, G.FreeHeight);
  return G;
}

TPopupGeometry PopupGeometry(const QSize& ABase, const QSize& AForm) {
  TPopupGeometry G;
  const double FreeH = Round(double(ABase.height()) - std::min(AForm.height(), ABase.height()));
  const double FreeW = Round(double(ABase.width()) - std::min(AForm.width(), ABase.width()));
  G.Top = int(Round(FreeH / 2.0)) - 2;
  G.Side = int(Round(FreeW / 2.0)) - 2;
  G.Content = QSize(ABase.width(), ABase.height() - 2 * G.Top);
  G.Margins = QMargins(G.Side, G.Top, G.Side, G.Top);
  return G;
}

quint32 StandFill(bool ADark) {
  return ADark ? 0xFF292929u : 0xFFE0E0E0u;
}
