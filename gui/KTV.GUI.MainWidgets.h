#pragma once

// Small makers the main window and its parts (toolbar, navigation, panes)
// build their widgets with: every widget a pane, the browser history or a
// style sheet looks for carries its name as objectName.
//
// Main thread only.

#include <QString>

class QLabel;
class QWidget;

namespace MainWidgets {

// AName in the program's resources folder.
QString ResourceFile(const QString& AName);
// A plain widget named AName inside AParent.
QWidget* NamedWidget(QWidget* AParent, const char* AName);
// A label named AName with AText inside AParent.
QLabel* NamedLabel(QWidget* AParent, const char* AName, const QString& AText);

}  // namespace MainWidgets
