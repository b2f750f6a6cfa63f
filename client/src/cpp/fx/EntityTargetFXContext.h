// A target context over entity nodes: its texts name them ("<target>", "<source>").
#ifndef GAMECLIENT_FX_ENTITYTARGETFXCONTEXT_H
#define GAMECLIENT_FX_ENTITYTARGETFXCONTEXT_H

#include "fx/TargetFXContext.h"

namespace GameClient {

class EntityNode;

class EntityTargetFXContext : public TargetFXContext {
public:
    // The first "<target>" becomes the target entity's name, then the first "<source>" the source
    // entity's; a placeholder stays when the context has no target (source).
    std::string format(const std::string& text) const override;

    virtual eng::Handle<EntityNode> getSourceEntity() const = 0;
    virtual eng::Handle<EntityNode> getTargetEntity() const = 0;
};
typedef eng::Handle<EntityTargetFXContext> EntityTargetFXContextPtr;

} // namespace GameClient

#endif
