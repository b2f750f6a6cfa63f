// One FX that the level data places, as the static level's builders hold it. So far only what the
// FX contexts name: the builder that placed an FX.
#ifndef GAMECLIENT_SCENE_BUILDER_STATICFXBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_STATICFXBUILDER_H

#include <eng/Handle>

namespace GameClient {

class StaticFXBuilder : public virtual EngObject {};
typedef eng::Handle<StaticFXBuilder> StaticFXBuilderPtr;

} // namespace GameClient

#endif
