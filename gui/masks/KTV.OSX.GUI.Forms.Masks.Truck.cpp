#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Truck.h"

#include "masks/KTV.Masks.Spec.TruckBig.h"
#include "masks/KTV.Masks.Spec.TruckSmall.h"

KTV_MASK_FORM(TTruckSmallNewMask, TTruckSmallSearchEntry, mmNew, "TruckSmallNewMask")
KTV_MASK_FORM(TTruckSmallEditMask, TTruckSmallSearchEntry, mmEdit, "TruckSmallEditMask")
KTV_MASK_FORM(TTruckBigNewMask, TTruckBigSearchEntry, mmNew, "TruckBigNewMask")
KTV_MASK_FORM(TTruckBigEditMask, TTruckBigSearchEntry, mmEdit, "TruckBigEditMask")

// The forms' meta objects live in this unit's object file, not in the
// library's shared moc unit: a program pulls them in only when it makes the
// forms.
#include "moc_KTV.OSX.GUI.Forms.Masks.Truck.cpp"
