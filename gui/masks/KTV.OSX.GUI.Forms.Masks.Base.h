#pragma once

// The base of every search-mask form (the New and Edit forms of each vehicle
// type, and the parallel search): a widget shown as a sheet of the main
// window, which whoever opens it starts with DoInit.

#include <QWidget>

class TKTVMaskBaseForm : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  // Called by the opener right after a New form was shown, or right before
  // an Edit form is shown; the form fills (and loads) itself from there.
  virtual void DoInit() = 0;
};
