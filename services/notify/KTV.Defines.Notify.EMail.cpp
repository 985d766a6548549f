#include "KTV.Defines.Notify.EMail.h"

void TEMailNotifyDataset::Assign(const TEMailNotifyDataset* ASource) {
  FText = ASource ? ASource->FText : QString();
}
