#pragma once

// TLabeling: which edition this build is and the product name and logo that
// go with it. This build is the Varnok edition: IsVarnok answers true,
// IsKTV (the maker's other edition) false. GetAppIdent, FormatAppIdent and
// GetAppLogo serve window titles and logos; the forms keep the texts and
// pictures of their design.
//
// Main thread only (the logo functions touch widgets and pixmaps).

#include <QString>

class QLabel;
class QPixmap;

class TLabeling {
public:
  TLabeling() = delete;

  static bool IsVarnok() { return true; }
  static bool IsKTV() { return false; }

  // "Varnok Zuro - Autosuchmaschine" (ALong) or "Varnok Zuro"; "" in a build
  // of neither edition.
  static QString GetAppIdent(bool ALong);
  // ALabel's text becomes GetAppIdent(ALong); unchanged in a build of
  // neither edition.
  static void FormatAppIdent(QLabel* ALabel, bool ALong);

  // When "app.png" lies in the resources folder, it becomes ALabel's pixmap,
  // respectively ABitmap; otherwise nothing changes.
  static void GetAppLogo(QLabel* ALabel);
  static void GetAppLogo(QPixmap& ABitmap);
};
