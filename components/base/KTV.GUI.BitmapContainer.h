#pragma once

// TBitmapContainer: named pictures a list keeps for its cards, the tick
// icons of the check rows above all ("checked", "grayed"). The window fills
// it once; the card painter looks pictures up by name and draws nothing for
// a name it does not find.
//
// Main thread only.

#include <QHash>
#include <QImage>
#include <QString>

class TBitmapContainer {
public:
  // Stores APicture under AName (case-sensitive), replacing one stored there.
  void Add(const QString& AName, const QImage& APicture);
  // The picture stored under AName; null when there is none.
  const QImage* Find(const QString& AName) const;
  // As Find, the name compared without regard to case.
  const QImage* FindNoCase(const QString& AName) const;
  bool Contains(const QString& AName) const { return FPictures.contains(AName); }
  int Count() const { return int(FPictures.size()); }
  void Clear() { FPictures.clear(); }

private:
  QHash<QString, QImage> FPictures;
};
