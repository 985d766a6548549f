#include "KTV.OSX.GUI.Forms.Masks.Base.h"
