#pragma once

// TFormAbout: the about box. Program icon, name, version (with its platform
// suffix), the web address and the support mail as links that glow under
// the mouse, the publisher's block and the credits of icons and postal-code
// data. Links open through TMiscUtils::OpenURL (the desktop's handler).
//
// Show opens it window-modal over its parent without waiting (open(), no
// nested event loop) and frees it when it has finished.
//
// Main thread only.

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QWidget;

class TFormAbout final : public QDialog {
  Q_OBJECT

public:
  // The separator's fill (ARGB); the links glow in TGUIUtils::LinkGlowColor.
  static constexpr quint32 SeparatorColor = 0xFFA8A6A6;

  explicit TFormAbout(QWidget* AParent = nullptr);
  ~TFormAbout() override;

  // Opens the box over AParent (or raises the one open already); the box.
  static TFormAbout* Show(QWidget* AParent);
  // The box Show opened while it is open; null otherwise.
  static TFormAbout* Current();

  void lblURLClick();
  void lblMailClick();
  // A link of the credits.
  void TMSFMXHTMLText1AnchorClick(const QString& AHref);

  QLabel* lblVersion() const { return FVersion; }
  QLabel* lblURL() const { return FURL; }
  QLabel* lblMail() const { return FMail; }
  QLabel* Credits() const { return FCredits; }

private:
  QLabel* MakeLink(const QString& AName, const QString& AText, std::function<void()> AOnClick);

  QLabel* FVersion;
  QLabel* FURL;
  QLabel* FMail;
  QLabel* FCredits;
};
