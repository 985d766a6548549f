#pragma once

// TGUIUtils: helpers for the controls of forms and masks.
//
// A widget's Tag is its dynamic property "Tag" (an int; 0 when unset).
// Forms use it to mark the controls a lock leaves alone.
//
// Main thread only.

#include <QtGlobal>

#include <functional>

class QLabel;
class QWidget;

class TGUIUtils {
public:
  TGUIUtils() = delete;

  // The glow of links under the mouse (ARGB).
  static constexpr quint32 LinkGlowColor = 0xFFB5EE86;

  static int Tag(const QWidget* AWidget);
  static void SetTag(QWidget* AWidget, int ATag);

  // Enables (ALock false) or disables (ALock true) the controls below ABase,
  // at every depth, except those whose Tag is AIgnoreTag and the containers:
  // windows and widgets of exactly the classes QWidget and QFrame (forms,
  // panels and layouts of a sheet) are never switched themselves, only
  // their contents. With AIgnoreTag -1 nothing changes.
  static void LockCtrls(QWidget* ABase, bool ALock, int AIgnoreTag);

  // True for the widgets LockCtrls never switches themselves.
  static bool IsContainer(const QWidget* AWidget);

  // Makes ALabel a link: a hand cursor, a glow of AGlowColor (ARGB) while
  // the mouse is over it, and AOnClick on a left click. The glow is the
  // label's graphics effect (a QGraphicsDropShadowEffect).
  static void MakeGlowLink(QLabel* ALabel, quint32 AGlowColor, std::function<void()> AOnClick);
};
