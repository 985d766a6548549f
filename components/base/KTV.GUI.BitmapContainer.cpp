/*
 * Keeps pictures in a hash by name and hands out pointers into that hash, so a pointer holds only
 * until the container is next changed.
 */
#include "components/base/KTV.GUI.BitmapContainer.h"

void TBitmapContainer::Add(const QString& AName, const QImage& APicture) {
  FPictures.insert(AName, APicture);
}

const QImage* TBitmapContainer::Find(const QString& AName) const {
  const auto It = FPictures.constFind(AName);
  return It == FPictures.constEnd() ? nullptr : &It.value();
}

const QImage* TBitmapContainer::FindNoCase(const QString& AName) const {
  // An exact match wins over a name that differs in case.
  if (const QImage* Exact = Find(AName)) return Exact;
  for (auto It = FPictures.constBegin(); It != FPictures.constEnd(); ++It)
    if (It.key().compare(AName, Qt::CaseInsensitive) == 0) return &It.value();
  return nullptr;
}
