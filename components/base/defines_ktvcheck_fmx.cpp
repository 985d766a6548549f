/*
 * Copies one check entry onto another by value; a null or foreign source goes to the inherited
 * Assign.
 */
#include "components/base/defines_ktvcheck_fmx.h"

void TCheckEntry::Assign(TPersistent* Source) {
  if (const auto* From = dynamic_cast<const TCheckEntry*>(Source)) {
    Text = From->Text;
    Checked = From->Checked;
    Disabled = From->Disabled;
    DoBreak = From->DoBreak;
    return;
  }
  TPersistent::Assign(Source);
}
