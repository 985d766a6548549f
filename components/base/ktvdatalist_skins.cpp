/*
 * Defines the two skin objects and binds the exported base-class references to them.
 */
#include "components/base/ktvdatalist_skins.h"

namespace {
constinit const TKTVListSkinLight SkinLightInstance;
constinit const TKTVListSkinDark SkinDarkInstance;
}  // namespace

const TKTVListSkin& SkinLight = SkinLightInstance;
const TKTVListSkin& SkinDark = SkinDarkInstance;
