// A target context over two given nodes, either of which may be missing.
#ifndef GAMECLIENT_FX_SIMPLETARGETFXCONTEXT_H
#define GAMECLIENT_FX_SIMPLETARGETFXCONTEXT_H

#include "fx/TargetFXContext.h"

namespace GameClient {

class SimpleTargetFXContext : public TargetFXContext {
public:
    SimpleTargetFXContext(const eng::Handle<SceneSpatial>& target, const eng::Handle<SceneSpatial>& source);
    ~SimpleTargetFXContext() override;

    // The copy plays back the other way: its target is this source and its source this target.
    eng::Handle<FXContext> clone() const override;
    eng::Handle<SceneSpatial> getSource() const override;
    eng::Handle<SceneSpatial> getTarget() const override;

private:
    eng::Handle<SceneSpatial> target;
    eng::Handle<SceneSpatial> source;
};

} // namespace GameClient

#endif
