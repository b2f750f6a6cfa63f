// What wants to hear every keyframe of a scene node: registered with the node's keyframe FX
// manager, which reports each keyframe hit by name and each keyframe event of an animation that
// plays on the node.
#ifndef GAMECLIENT_FX_KEYFRAMELISTENER_H
#define GAMECLIENT_FX_KEYFRAMELISTENER_H

#include <eng/Handle>

#include <string>

namespace GameClient {

class KeyframeListener : public virtual EngObject {
public:
    // Where a keyframe came from: hit on the node by name (the state name is then empty), or an
    // event of an animation state playing on the node.
    enum SourceKind { ByName = 0, AnimationEvent = 1 };

    virtual void keyframeReached(int sourceKind, const std::string& stateName, const std::string& keyframe) = 0;
};
typedef eng::Handle<KeyframeListener> KeyframeListenerPtr;

} // namespace GameClient

#endif
