// A scene node's table of what happens at which keyframe: the FX definitions filed under keyframe
// names (built and deployed when the node hits the name), the controllers attached to the node
// that must end with it, the controllers that end at a named keyframe, and the listeners that hear
// every keyframe of the node. One per node, made when the node is set up.
//
// Main thread only. Building, deploying and withdrawing FX runs their callbacks, which may come
// back into this manager (file FX, attach controllers, add listeners) while it walks its
// containers; every walk that calls out therefore goes over a snapshot of strong handles.
#ifndef GAMECLIENT_FX_KEYFRAMEFXMANAGER_H
#define GAMECLIENT_FX_KEYFRAMEFXMANAGER_H

#include "cgo/FXCGO.h"
#include "fx/KeyframeListener.h"
#include "fx/WithdrawType.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

class EffectAgent;
class FXContext;
class FXController;
class LevelScene;
class SceneSpatial;

class KeyframeFXManager : public virtual EngObject {
public:
    typedef std::multimap<std::string, eng::Handle<FXController> > ControllerTable;

    // `name`: the node's, for the log.
    explicit KeyframeFXManager(const std::string& name);
    ~KeyframeFXManager() override;

    // Files a definition under a keyframe name (a null definition is ignored).
    void addKeyframeFX(const std::string& keyframe, const FXCGOPtr& definition);
    // Files every pair whose definition is not null, in the table's order.
    void addKeyframeFXMap(const KeyframeFXTable& table);

    // Attaches a controller to the node: one of kind Keyframe is withdrawn at its keyframe, and
    // one that does not end by itself (neither Self nor Time) ends with the node. A null
    // controller or withdraw type throws eng::NullHandleException.
    void addController(const eng::Handle<FXController>& controller, const eng::Handle<WithdrawType>& withdrawType);

    // The node hits a keyframe: builds and deploys every definition filed under the name (with the
    // context, or the default context without one), handing what deployed to the receiver's
    // addFXController (or keeping it here without a receiver); withdraws the controllers that end
    // at the name; reports the name to the listeners. A definition that fails to build is logged
    // ("failed to build effect: ...") and the next one is built.
    void keyframeHit(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                     const std::string& keyframe, const AttachmentType& attachment,
                     const eng::Handle<FXContext>& context, const eng::Handle<SceneSpatial>& receiver);

    // Withdraws every attached controller; an immediate withdraw also lets go of them, otherwise
    // they stay so that a later withdrawAll (true) or clear ends them.
    void withdrawAll(bool immediate);
    // The effect agents among the attached controllers, in order; the others are withdrawn
    // immediately. Lets go of all of them.
    std::vector<eng::Handle<EffectAgent> > takeEffectAgents();
    // Withdraws every attached controller immediately and lets go of it; forgets the definitions,
    // the keyframe withdrawals and the default context. The listeners stay: they unregister
    // themselves.
    void clear();

    // The longest remaining time of the attached controllers; 0 without any.
    float getRemainingTime() const;

    // Calls every listener, in the order they were added.
    void dispatchKeyframe(int sourceKind, const std::string& stateName, const std::string& keyframe);
    // A listener added twice hears every keyframe twice.
    void addListener(const KeyframeListenerPtr& listener);
    // Removes every entry of the listener.
    void removeListener(const KeyframeListenerPtr& listener);

    void setDefaultContext(const eng::Handle<FXContext>& context);
    const eng::Handle<FXContext>& getDefaultContext() const { return m_defaultContext; }

    const std::string& getName() const { return m_name; }
    const KeyframeFXTable& getKeyframeFX() const { return m_keyframeFX; }
    const ControllerTable& getKeyframeWithdrawals() const { return m_keyframeWithdrawals; }
    const std::vector<eng::Handle<FXController> >& getControllers() const { return m_controllers; }
    const std::list<KeyframeListenerPtr>& getListeners() const { return m_listeners; }

private:
    KeyframeFXManager(const KeyframeFXManager&) = delete;
    KeyframeFXManager& operator=(const KeyframeFXManager&) = delete;

    KeyframeFXTable m_keyframeFX;
    ControllerTable m_keyframeWithdrawals;
    std::vector<eng::Handle<FXController> > m_controllers;
    eng::Handle<FXContext> m_defaultContext;
    std::list<KeyframeListenerPtr> m_listeners;
    std::string m_name;
};
typedef eng::Handle<KeyframeFXManager> KeyframeFXManagerPtr;

} // namespace GameClient

#endif
