#include "gui/masks/KTV.OSX.GUI.Forms.Masks.Base.h"
