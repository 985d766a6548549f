#pragma once

// Parts the panes of the main window build above their lists: the caption
// panel with the pane's name, the toolbar frame, and the toolbar's text
// buttons that run an action.
//
// Main thread only.

class QAction;
class QFrame;
class QHBoxLayout;
class QString;
class QToolButton;
class QWidget;

// A panel named APanelName in APane with the caption ACaption (a label named
// ALabelName, larger and bold) at its left.
QFrame* PaneCaptionPanel(QWidget* APane, const char* APanelName, const char* ALabelName, const QString& ACaption);
// A toolbar frame named AName in APane; its row of buttons in ARow.
QFrame* PaneToolbar(QWidget* APane, const char* AName, QHBoxLayout*& ARow);
// A text-only button named AName (none for null) with its own text AText
// (the panes' design texts end in two blanks, which the action's text has
// not) that triggers AAction and is enabled while AAction is.
QToolButton* ActionTextButton(QWidget* AParent, const char* AName, const QString& AText, QAction* AAction);
