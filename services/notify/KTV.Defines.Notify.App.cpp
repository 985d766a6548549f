#include "services/notify/KTV.Defines.Notify.App.h"
