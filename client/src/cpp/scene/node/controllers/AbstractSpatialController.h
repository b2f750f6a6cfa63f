// The client's base of the per-frame behaviours attached to a scene node (fading, animation,
// movement, the FX objects' own updaters): a spatial controller bound to one SceneSpatial that
// registers itself with that node when started and unregisters when stopped, and refuses to run
// an update while it is not registered.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_ABSTRACTSPATIALCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_ABSTRACTSPATIALCONTROLLER_H

#include <eng/Handle>
#include <eng/Spatial>
#include <eng/SpatialController>

namespace GameClient {

class SceneSpatial;

class AbstractSpatialController : public eng::SpatialController {
public:
    // `node` is not counted: the node holds its controllers, each controller only points back.
    explicit AbstractSpatialController(SceneSpatial* node) : node(node), registered(false) {}

    void update(float elapsed, const eng::Handle<eng::Spatial>& spatial) override = 0;
    // Adds the controller once to its node's controllers (and so to the scene's manager).
    virtual void start();
    // Removes it again; nothing once the node was destroyed.
    virtual void stop();
    virtual void onDetachedFromScene() {}
    virtual void onAttachedToScene() {}
    // Forgets the node without unregistering: the node is going.
    virtual void onNodeDestroyed();

    // True while registered; otherwise warns "AbstractSpatialController %s being updated but is
    // not registered, time = %s , caller = %s" and the caller skips its update.
    bool checkRegistered(float elapsed, const eng::Handle<eng::Spatial>& caller) const;

    SceneSpatial* getNode() const { return node; }
    bool isRegistered() const { return registered; }

protected:
    SceneSpatial* node;
    bool registered;
};
typedef eng::Handle<AbstractSpatialController> AbstractSpatialControllerPtr;

} // namespace GameClient

#endif
