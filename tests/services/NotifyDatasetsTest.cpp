// The items of the push and e-mail queues: what they hold and what the
// e-mail item copies.

#include "services/notify/KTV.Defines.Notify.App.h"
#include "services/notify/KTV.Defines.Notify.EMail.h"

#include <gtest/gtest.h>

namespace {

// The item hands back the JSON text character for character, without parsing or reformatting it,
// next to the type given at construction.
TEST(NotifyDatasets, APushItemKeepsItsTextAndType) {
  const TKTVAppNotifyDataset Item(QStringLiteral(R"({"id":"a1"})"), seCamper);
  EXPECT_EQ(Item.Data(), QStringLiteral(R"({"id":"a1"})"));
  EXPECT_EQ(Item.DataType(), seCamper);
}

TEST(NotifyDatasets, AnEMailItemCopiesTheTextOfAnotherAndANullSourceEmptiesIt) {
  const TEMailNotifyDataset Source(QStringLiteral("BMW 320d\r\nPreis: 12.500 €"));
  TEMailNotifyDataset Item(QStringLiteral("alt"));
  // "alt" must be gone afterwards: Assign replaces the text and does not append, and the CR LF
  // inside the source survives.
  Item.Assign(&Source);
  EXPECT_EQ(Item.Text(), Source.Text());
  // A null source is allowed and clears the item instead of leaving the old text.
  Item.Assign(nullptr);
  EXPECT_TRUE(Item.Text().isEmpty());
  EXPECT_TRUE(TEMailNotifyDataset().Text().isEmpty());

  TEMailNotifyList Queue;
  Queue.Add(std::make_unique<TEMailNotifyDataset>(QStringLiteral("eins")));
  Queue.Add(std::make_unique<TEMailNotifyDataset>(QStringLiteral("zwei")));
  ASSERT_EQ(Queue.Count(), 2);
  // Index 1 is the item added second, so the list keeps the order of insertion.
  EXPECT_EQ(Queue.Items(1)->Text(), QStringLiteral("zwei"));
}

}  // namespace
