// The context of the FX that a spatial FX controller's node triggers (at its keyframes, on show
// and hide): it answers as its parent context does, and where the parent has no source or target,
// the node the FX hangs on is the source and the FX's own node the target.
#ifndef GAMECLIENT_FX_CHILDFXCONTEXT_H
#define GAMECLIENT_FX_CHILDFXCONTEXT_H

#include "fx/TargetFXContext.h"

namespace GameClient {

class FXCGO;

class ChildFXContext : public TargetFXContext {
public:
    ChildFXContext(const eng::Handle<SceneSpatial>& anchor, const eng::Handle<FXContext>& parent,
                   const eng::Handle<FXCGO>& definition, const eng::Handle<SceneSpatial>& node);
    ~ChildFXContext() override;

    // The parent's; without parent both throw NullHandleException.
    std::string format(const std::string& text) const override;
    glm::vec3 getDirection() const override;
    // The parent's spatial; without parent the anchor.
    const eng::Handle<SceneSpatial>& getSpatial() const override;
    eng::Handle<FXContext> clone() const override;
    eng::Handle<SceneSpatial> getSource() const override;
    eng::Handle<SceneSpatial> getTarget() const override;
    bool getTargetPosition(glm::vec3& out) const override;

    const eng::Handle<FXContext>& getParent() const { return parent; }
    const eng::Handle<FXCGO>& getDefinition() const { return definition; }
    const eng::Handle<SceneSpatial>& getNode() const { return node; }
    const eng::Handle<SceneSpatial>& getAnchor() const { return anchor; }

private:
    eng::Handle<FXContext> parent;
    eng::Handle<FXCGO> definition;
    eng::Handle<SceneSpatial> node;
    eng::Handle<SceneSpatial> anchor;
    // The parent seen as a target context, or null; parent keeps it alive.
    TargetFXContext* parentTarget;
};

} // namespace GameClient

#endif
