#pragma once

// TFormStand: shows forms over a host widget (the main window's client area)
// instead of as windows of their own.
//
// The stand is an overlay over the host. Each shown widget gets an entry
// (TStandEntry, the form's FI) with two child widgets:
//  - "background": covers the whole host and takes every click meant for
//    what lies below;
//  - "content_background": the panel holding the shown widget, centred, at
//    the widget's size hint capped to the host.
// Entries stack in show order: the last shown lies on top and alone takes
// input; the host and the entries below take none (mouse, wheel, keys) until
// it is hidden. The shown widget gets the focus, and Tab and Shift+Tab go
// round the stops inside the top entry (past its last stop to its first,
// and back). A ring round the control that has the focus shows where the
// keyboard is, whatever the style draws (a form that brings its own ring
// keeps it).
//
// Escape in the top entry does what the entry's close does: the action set
// by SetEscape, or else the form's own action "acMainClose", or else its
// visible close or cancel button, clicked. A form that takes Escape itself
// (a mask leaving without storing) keeps it; an entry with no close at all
// (the sign-in, whose close ends the program; a wait sheet) does nothing on
// Escape, and the window below gets no key while it shows. A web page inside
// the entry would keep the key for itself: Escape there closes the entry
// before the page sees it.
//
// The stand takes the widget over (it becomes a child of the entry's panel).
// Whoever opens a form calls its DoInit after Show, and the form keeps the
// entry to hide or close itself. Close hides the entry and deletes the widget
// later, from the event loop; a widget deleted by someone else leaves the
// stand by itself.
//
// BeforeShow, AfterShow and AfterHide let the window's layout set colours,
// geometry and animations: BeforeShow comes after the default geometry is
// set and before anything of the entry is visible; AfterHide after it is
// hidden.
//
// Main thread only.

#include <QList>
#include <QMargins>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class TFormStand;

class TStandEntry final : public QObject {
public:
  // The shown widget; null once it was deleted.
  QWidget* Widget() const { return FWidget; }
  TFormStand* Stand() const { return FStand; }
  QWidget* Background() const { return FBackground; }
  QWidget* ContentBackground() const { return FContent; }
  bool IsShown() const { return FShown; }

  // Stand()->Hide(this) and Stand()->Close(this).
  void Hide();
  void Close();

  // The margins of "content_background" inside "background": once set, the
  // panel fills the background less these margins, also after the host's
  // size changes, instead of lying centred at the widget's size.
  bool HasMargins() const { return FHasMargins; }
  QMargins Margins() const { return FMargins; }
  void SetMargins(const QMargins& AValue);

  // What Escape does in this entry, in place of the form's own close.
  void SetEscape(std::function<void()> AEscape) { FEscape = std::move(AEscape); }
  // Runs what Escape does in this entry; false when it has nothing to run.
  // The entry (and its widget) may be gone when it returns.
  bool Escape();

private:
  friend class TFormStand;
  TStandEntry(TFormStand* AStand, QWidget* ABackground, QWidget* AContent, QWidget* AWidget);

  TFormStand* FStand;
  QWidget* FBackground;
  QWidget* FContent;
  QPointer<QWidget> FWidget;
  bool FShown = false;
  bool FHasMargins = false;
  QMargins FMargins;
  std::function<void()> FEscape;
};

class TFormStand final : public QWidget {
  Q_OBJECT

public:
  // The stand becomes a child of AHost and follows its size.
  explicit TFormStand(QWidget* AHost);
  ~TFormStand() override;

  // Shows AWidget on top of every other entry and gives it the focus. A
  // widget that has an entry already is shown again and moved to the top.
  TStandEntry* Show(QWidget* AWidget);
  // Hides the entry; it stays in the stand and can be shown again.
  void Hide(TStandEntry* AEntry);
  // Hides the entry, removes it and deletes its widget later.
  void Close(TStandEntry* AEntry);
  // Closes every entry whose widget is of AClass or a class derived from it.
  void CloseAll(const QMetaObject& AClass);
  // The same by class name (QObject::inherits), for forms of libraries the
  // caller does not link: "TReport" closes every TReport.
  void CloseAll(const char* AClassName);

  // The first entry (in show order) whose widget is of AClass or derived from
  // it; null when there is none.
  TStandEntry* Find(const QMetaObject& AClass) const;
  TStandEntry* Find(const char* AClassName) const;
  // Every entry, shown or hidden, in show order (the last one lies on top).
  QList<TStandEntry*> Entries() const { return FEntries; }
  bool ShowsAny() const;

  QWidget* Host() const { return FHost; }

  // The property (a bool) by which a control laid over a web page in an
  // entry says that it answers its own keys (a box of the page's scripts):
  // Escape there is the control's, not the entry's close.
  static constexpr const char* TakesOwnKeysProperty = "takesOwnKeys";

  // The close of AForm that Escape runs when its entry sets none: its
  // enabled action "acMainClose", else its first visible, enabled button
  // named as a close or cancel button ("cmdClose", "tbbClose",
  // "pcmdCancel", "pcmdWaitCancel", "cmdCancel"); null when it has none.
  static std::function<void()> CloseOf(QWidget* AForm);

signals:
  void BeforeShow(TStandEntry* AEntry);
  void AfterShow(TStandEntry* AEntry);
  void AfterHide(TStandEntry* AEntry);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  TStandEntry* EntryOf(const QWidget* AWidget) const;
  TStandEntry* TopShown() const;
  // Default geometry: background over the whole host, panel centred.
  void Place(TStandEntry* AEntry);
  // Follows the entries' state: overlay shown or hidden, input blocked or
  // not, focus on the top entry (or back where it was before the first).
  void Update();
  // True when input for AWidget must not get through.
  bool IsBlocked(const QWidget* AWidget) const;
  void WidgetDestroyed(TStandEntry* AEntry);
  void FocusChanged(QWidget* AOld, QWidget* ANow);

  QPointer<QWidget> FHost;
  QList<TStandEntry*> FEntries;
  bool FBlocking = false;
  QPointer<QWidget> FFocusBefore;
};
