// An entity target context over two given entities (the server's results and entity effects).
// The source answered is the source entity, or, while that is missing, a fallback that setSource
// replaces.
#ifndef GAMECLIENT_FX_SIMPLEENTITYTARGETFXCONTEXT_H
#define GAMECLIENT_FX_SIMPLEENTITYTARGETFXCONTEXT_H

#include "fx/EntityTargetFXContext.h"

namespace GameClient {

class SimpleEntityTargetFXContext : public EntityTargetFXContext {
public:
    SimpleEntityTargetFXContext(const eng::Handle<EntityNode>& targetEntity,
                                const eng::Handle<EntityNode>& sourceEntity);
    ~SimpleEntityTargetFXContext() override;

    // The copy plays back the other way: its target is this source and its source this target.
    eng::Handle<FXContext> clone() const override;
    eng::Handle<SceneSpatial> getSource() const override;
    eng::Handle<SceneSpatial> getTarget() const override;
    eng::Handle<EntityNode> getSourceEntity() const override;
    eng::Handle<EntityNode> getTargetEntity() const override;
    // Replaces the fallback only.
    virtual void setSource(const eng::Handle<EntityNode>& source);
    // The spatial used as target while the context has no target entity (a point of the level).
    void setTargetSpatial(const eng::Handle<SceneSpatial>& target) { targetSpatial = target; }

private:
    eng::Handle<EntityNode> targetEntity;
    eng::Handle<EntityNode> sourceEntity;
    eng::Handle<EntityNode> sourceFallback;
    eng::Handle<SceneSpatial> targetSpatial;
};
typedef eng::Handle<SimpleEntityTargetFXContext> SimpleEntityTargetFXContextPtr;

} // namespace GameClient

#endif
