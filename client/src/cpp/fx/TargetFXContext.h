// A context with a source (what caused the effect) and a target (where it plays).
#ifndef GAMECLIENT_FX_TARGETFXCONTEXT_H
#define GAMECLIENT_FX_TARGETFXCONTEXT_H

#include "fx/FXContext.h"

namespace GameClient {

class TargetFXContext : public FXContext {
public:
    TargetFXContext();

    // From the source's translation to the target's position, unit length; (0, 0, 0) without
    // source, and also when the target sits on the source, where no direction is defined. A
    // missing target throws NullHandleException.
    glm::vec3 getDirection() const override;

    virtual eng::Handle<SceneSpatial> getSource() const = 0;
    virtual eng::Handle<SceneSpatial> getTarget() const = 0;
    // The target's world position and true; false without target.
    virtual bool getTargetPosition(glm::vec3& out) const;
};
typedef eng::Handle<TargetFXContext> TargetFXContextPtr;

} // namespace GameClient

#endif
