#include "KTV.Defines.Notify.App.h"
