#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Trailers.h"

#include "masks/KTV.Masks.Spec.Tractor.h"
#include "masks/KTV.Masks.Spec.Trailer.h"
#include "masks/KTV.Masks.Spec.Tumbril.h"

KTV_MASK_FORM(TTumbrilNewMask, TTumbrilSearchEntry, mmNew, "TumbrilNewMask")
KTV_MASK_FORM(TTumbrilEditMask, TTumbrilSearchEntry, mmEdit, "TumbrilEditMask")
KTV_MASK_FORM(TTrailerNewMask, TTrailerSearchEntry, mmNew, "TrailerNewMask")
KTV_MASK_FORM(TTrailerEditMask, TTrailerSearchEntry, mmEdit, "TrailerEditMask")
KTV_MASK_FORM(TTractorNewMask, TTractorSearchEntry, mmNew, "TractorNewMask")
KTV_MASK_FORM(TTractorEditMask, TTractorSearchEntry, mmEdit, "TractorEditMask")

// The forms' meta objects live in this unit's object file: a program pulls
// them in only when it makes the forms.
#include "moc_KTV.OSX.GUI.Forms.Masks.Trailers.cpp"
