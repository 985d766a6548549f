/*
 * Keeps pictures by name; adding a name again replaces its picture.
 */
#include "KTV.GUI.BitmapContainer.h"

void TBitmapContainer::Add(const QString& AName, const QImage& APicture) {
  FPictures.insert(AName, APicture);
}

const QImage* TBitmapContainer::Find(const QString& AName) const {
  const auto It = FPictures.constFind(AName);
  // Points into FPictures, so a later Add may invalidate it.
  return It == FPictures.constEnd() ? nullptr : &It.value();
}
