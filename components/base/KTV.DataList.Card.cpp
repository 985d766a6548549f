/*
 * Keeps a card's objects in one vector in the order they were added, finds them by id, gathers
 * their texts and shifts them when the card gets another width.
 */
#include "components/base/KTV.DataList.Card.h"

#include <QStringList>

TCardObject& TCardLayout::Add(TCardObject AObject) {
  FObjects.push_back(std::move(AObject));
  return FObjects.back();
}

TCardObject* TCardLayout::FindByID(const QString& AID) {
  return const_cast<TCardObject*>(static_cast<const TCardLayout*>(this)->FindByID(AID));
}

const TCardObject* TCardLayout::FindByID(const QString& AID) const {
  if (AID.isEmpty()) return nullptr;
  for (const TCardObject& O : FObjects)
    if (O.ID == AID) return &O;
  return nullptr;
}

QString TCardLayout::SearchText() const {
  QStringList Parts;
  if (!Title.isEmpty()) Parts << Title;
  if (!SubTitle.isEmpty()) Parts << SubTitle;
  for (const TCardObject& O : FObjects)
    if (O.Kind == coText && !O.Text.isEmpty()) Parts << O.Text;
  return Parts.join(QLatin1Char('\n'));
}

void TCardLayout::SetWidth(int AWidth) {
  // Going from 400 to 500 pixels gives a Delta of 100: a right-anchored object at x 350 moves to
  // 450, and a stretched one 200 wide becomes 300.
  const double Delta = AWidth - Width;
  for (TCardObject& O : FObjects) {
    if (O.AnchorRight) O.Bounds.translate(Delta, 0);
    if (O.StretchWidth) O.Bounds.setWidth(O.Bounds.width() + Delta);
    if (O.WidthPercent > 0) O.Bounds.setWidth(AWidth * O.WidthPercent / 100.0);
  }
  Width = AWidth;
}

void TCardLayout::Clear() {
  *this = TCardLayout();
}
