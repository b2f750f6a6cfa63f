// An FX controller that, while deployed, hears the keyframes a scene node reports (the keyframe
// foley FX derive from it). It is withdrawn and destroyed with its parents whatever its withdraw
// type says.
#ifndef GAMECLIENT_FX_ABSTRACTKEYFRAMETRIGGEREDFXCONTROLLER_H
#define GAMECLIENT_FX_ABSTRACTKEYFRAMETRIGGEREDFXCONTROLLER_H

#include "fx/FXController.h"
#include "fx/KeyframeListener.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class SceneSpatial;

class AbstractKeyframeTriggeredFXController : public FXController, public KeyframeListener {
public:
    // Joins the node's level scene with the shared External withdraw type; a null node throws
    // eng::NullHandleException.
    AbstractKeyframeTriggeredFXController(const eng::Handle<SceneSpatial>& node, const std::string& name);
    ~AbstractKeyframeTriggeredFXController() override;

    bool isSelfWithdrawing() const override { return false; }

    const eng::Handle<SceneSpatial>& getNode() const { return m_node; }

    // Listens to the node's keyframes when the node plays animations (has an animation controller).
    void deployCallback() override;
    // Stops listening.
    void withdrawCallback() override;
    void destroyCallback() override;

protected:
    eng::Handle<SceneSpatial> m_node;

private:
    void stopListening();
};

} // namespace GameClient

#endif
