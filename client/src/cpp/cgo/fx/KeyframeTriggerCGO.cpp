/*
 * Builds and deploys FX when an animation reaches a named keyframe. The controller hands the
 * definition's table to its keyframe base, registers with the watched node's keyframe manager on
 * deploy and passes each reported name on to the base. The node being watched can differ from the
 * node the FX is built on, and the listening flag pairs registration with removal.
 */
#include "cgo/fx/KeyframeTriggerCGO.h"

#include "lua/LuaReadable.h"
#include "fx/AbstractKeyframeFXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/KeyframeListener.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger keyframeTriggerCGOLogger("com.corvane.client.cgo.fx.KeyframeTriggerCGO", __FILE__);

CGOFactory<KeyframeTriggerCGO> keyframeTriggerCGOFactory("cgo/fx/keyframeTrigger");

// Hears the watched node's keyframes from deploy to destroy and hits them on its keyframe base,
// which builds and deploys what is filed under them.
class KeyframeTriggerCGOController : public AbstractKeyframeFXController, public KeyframeListener {
public:
    // The level scene is taken from the node, and a missing node gives an empty scene handle. The
    // base receives the node the FX is built for, even when another one is watched.
    KeyframeTriggerCGOController(const KeyframeTriggerCGOPtr& definition, const eng::Handle<SceneSpatial>& node,
                                 const AttachmentType& attachment, const eng::Handle<FXContext>& context)
        : AbstractKeyframeFXController(node ? node->getLevelScene() : eng::Handle<LevelScene>(), node, attachment,
                                       context, WithdrawType::external()),
          definition(definition), attachment(attachment), watched(watchedNode(node, context)) {
        addKeyframeFX(definition->getKeyframes());
    }

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        AbstractKeyframeFXController::deployCallback();
        // The flag keeps a second deploy from registering the listener twice. When there is
        // nothing to listen to it stays false, and destroy then has nothing to remove.
        if (watchesAnimations() && !listening) {
            watched->getKeyframeFXManager()->addListener(KeyframeListenerPtr(this));
            listening = true;
        }
    }
    void destroyCallback() override {
        if (listening) {
            // Cleared before the removal, so that a nested call would not remove the listener a
            // second time.
            listening = false;
            watched->getKeyframeFXManager()->removeListener(KeyframeListenerPtr(this));
        }
        // Released only after the removal, which still needs the watched node to reach its
        // manager.
        watched = nullptr;
        AbstractKeyframeFXController::destroyCallback();
    }
    void keyframeReached(int sourceKind, const std::string& stateName, const std::string& keyframe) override {
        (void)sourceKind;
        (void)stateName;
        // Only the name is passed on, so a keyframe counts whichever animation state it comes
        // from.
        keyframeHit(keyframe);
    }

protected:
    // Nothing of its own plays: the FX filed under the keyframes are the whole show.
    void stopIfPlaying() override {}
    void play() override {}

private:
    static eng::Handle<SceneSpatial> watchedNode(const eng::Handle<SceneSpatial>& node,
                                                 const eng::Handle<FXContext>& context) {
        // For an FX built on a victim with an attacker as the context's source, the attacker's
        // animation sets the timing. A missing context, one of another type or one with an empty
        // source falls back to the node.
        if (const TargetFXContext* target = dynamic_cast<const TargetFXContext*>(context.get()))
            if (eng::Handle<SceneSpatial> source = target->getSource()) return source;
        return node;
    }
    // A node without animations reports no keyframes to listen to.
    bool watchesAnimations() const {
        // The checks run from left to right, so an empty node handle is not dereferenced.
        return watched && watched->getAnimationController() && watched->getKeyframeFXManager();
    }

    KeyframeTriggerCGOPtr definition;
    AttachmentType attachment;
    eng::Handle<SceneSpatial> watched;
    // True from the registration in deployCallback until destroyCallback; withdrawal does not
    // change it here.
    bool listening = false;
};

} // namespace

void KeyframeTriggerCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    // Several FX may be filed under one keyframe name.
    capsule.readMultimap("keyframes", keyframes);
}

eng::Handle<FXController> KeyframeTriggerCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                        const eng::Handle<SceneSpatial>& node,
                                                        const AttachmentType& attachment,
                                                        const eng::Handle<FXContext>& context) {
    (void)levelScene;
    // The controller keeps a handle to this definition, which getCGO returns.
    return eng::Handle<FXController>(
        new KeyframeTriggerCGOController(KeyframeTriggerCGOPtr(this), node, attachment, context));
}

} // namespace GameClient
