#pragma once

// TTrayNotifier: desktop notifications as balloon messages of a system-tray
// icon, for desktops that have a tray but no notification server. A balloon
// has no identifier of its own: a click reports the identifier of the last
// message shown.
//
// The balloons are the program's own (TTrayBalloon): a balloon's text is an
// ad's title, and the toolkit's balloon shapes its text again for each of
// its size questions and each paint, which holds the window thread for long
// when the title is full of colour emoji.
//
// Main thread only.

#include "core/KTV.PlatformServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

class QSystemTrayIcon;

// A balloon of the tray: the message in a light frame near the tray icon
// (in the screen's bottom right corner while the icon's place is unknown),
// wrapped to a third of the screen's width, at most MaxLines lines and
// never taller than the screen; a message that goes on ends its last line
// with "…". Its text is laid out once, when it is made, and only as much of
// it as those lines can show (a title from outside may be of any length);
// sizes and paints take that layout. A click on it reports it (Clicked) and
// closes it; it closes by itself after its time.
class TTrayBalloon final : public QWidget {
  Q_OBJECT

public:
  // How long a balloon stays, as the tray's own balloons do.
  static constexpr int DefaultTimeoutMs = 10000;
  // The lines a balloon shows at most.
  static constexpr int MaxLines = 6;
  // The characters of the message laid out at most: enough to fill the
  // lines at a third of a wide screen; a longer message ends in "…" in any
  // case.
  static constexpr int MaxShownChars = 2000;

  // AIcon: the tray icon's place on the screen (empty: unknown).
  TTrayBalloon(const QString& AText, const QRect& AIcon, int ATimeoutMs = DefaultTimeoutMs);

  const QString& Text() const { return FText; }
  // The text as the balloon shows it, line by line ("…" at the end of the
  // last when the message was cut).
  QStringList ShownLines() const;
  QSize sizeHint() const override { return FSize; }

signals:
  void Clicked();

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;

private:
  QString FText;
  QTextLayout FLayout;
  QTextLayout FLastLine;  // the last line with its "…" when the message is cut
  QSize FSize;
};

class TTrayNotifier final : public QObject, public INotifier {
public:
  explicit TTrayNotifier(QObject* AParent = nullptr);
  ~TTrayNotifier() override;

  // True while the desktop has a system tray.
  bool IsAvailable() override;
  // The icon appears with the first message. No title, no sound. A new
  // message takes the place of the balloon still shown.
  void Notify(const QString& AIdentifier, const QString& ABody) override;
  void SetOnClicked(std::function<void(const QString& AIdentifier)> ACallback) override;

  QSystemTrayIcon* Tray() const { return FTray; }
  const QString& LastIdentifier() const { return FLastIdentifier; }
  // The balloon shown now; null when none is.
  TTrayBalloon* Balloon() const { return FBalloon; }

private:
  void Clicked();

  QSystemTrayIcon* FTray = nullptr;
  QPointer<TTrayBalloon> FBalloon;
  QString FLastIdentifier;
  std::function<void(const QString&)> FOnClicked;
};
