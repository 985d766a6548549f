#pragma once

// TBrandingUtils: a partner brand, switched on by a file "branding.dll"
// beside the program. The file's presence is the only thing that counts: it
// is never opened, mapped or loaded as a library (code lying beside the
// executable is not trusted), and the brand's names read empty, so that
// with a brand the product's names simply drop out of the message texts
// (TTranslationHandling).

#include "app/KTV.App.Branding.h"

#include <QString>

class TBrandingUtils final : public IBranding {
public:
  // The brand's file name.
  static QString FileName() { return QStringLiteral("branding.dll"); }

  // True when the brand's file lies in the program's folder
  // (QCoreApplication::applicationDirPath()), respectively in AFolder.
  static bool BrandingAvailable();
  static bool BrandingAvailable(const QString& AFolder);

  // Notes whether the brand's file lies in the program's folder,
  // respectively in AFolder; nothing is loaded.
  TBrandingUtils();
  explicit TBrandingUtils(const QString& AFolder);

  // The file was there when this object was made.
  bool FilePresent() const { return FFilePresent; }

  // The brand's short and long name: empty.
  QString Str1() const override { return QString(); }
  QString Str2() const override { return QString(); }

private:
  bool FFilePresent = false;
};
