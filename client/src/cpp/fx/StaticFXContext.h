// The context of an FX that the level data places: its node and the builder that placed it.
#ifndef GAMECLIENT_FX_STATICFXCONTEXT_H
#define GAMECLIENT_FX_STATICFXCONTEXT_H

#include "fx/FXContext.h"

namespace GameClient {

class StaticFXBuilder;

class StaticFXContext : public FXContext {
public:
    StaticFXContext(const eng::Handle<SceneSpatial>& spatial, const eng::Handle<StaticFXBuilder>& builder);
    ~StaticFXContext() override;

    eng::Handle<FXContext> clone() const override;
    bool isStatic() const override { return true; }

    const eng::Handle<StaticFXBuilder>& getBuilder() const { return builder; }

private:
    eng::Handle<StaticFXBuilder> builder;
};

} // namespace GameClient

#endif
