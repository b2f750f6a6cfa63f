// The base of every FX controller that shows a scene node of its own (models, quads, decals,
// particles, trails, lights, overlays). Deploying attaches the node where the attachment says and
// fades it in; withdrawing fades it out and, with nothing left to wait for, detaches it; destroying
// detaches it and hands it to the scene to be destroyed at its next update. The node's own keyframe
// FX follow the controller: deployed with it, withdrawn with it.
//
// An immediate withdraw keeps the controller alive (destroy pending) for the longer of the
// definition's fade-out time and the node's own remaining time, then the manager destroys it.
#ifndef GAMECLIENT_FX_SPATIALFXCONTROLLER_H
#define GAMECLIENT_FX_SPATIALFXCONTROLLER_H

#include "cgo/SpatialFXCGO.h"
#include "fx/FXController.h"
#include "fx/KeyframeFXManager.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class FXContext;
class LevelScene;
class SceneSpatial;

class SpatialFXController : public FXController {
public:
    // `node`: the FX's own node; `anchor`: the node the FX belongs to, whose level scene the
    // controller joins. The node's keyframe FX take a child context of this FX as their default,
    // the node lingers for the fade-out time and takes the anchor's tile placement. A null anchor,
    // node, definition or node keyframe FX manager throws eng::NullHandleException.
    SpatialFXController(const std::string& name, const eng::Handle<SceneSpatial>& node,
                        const eng::Handle<SceneSpatial>& anchor, const AttachmentType& attachment,
                        const SpatialFXCGOPtr& definition, const eng::Handle<FXContext>& context);
    ~SpatialFXController() override;

    eng::Handle<FXCGO> getCGO() const override;
    // The longer of the fade-out time and the node's own remaining time.
    float getRemainingTime() const override;

    void withdrawCallback() override;
    void deployCallback() override;
    // A deploy while deployed deploys the node's keyframe FX again.
    void resetCallback() override;
    void destroyCallback() override;

    // Called back by the node while it attaches or detaches this FX; out-of-order calls are logged
    // and the state is set as told.
    void markAttached();
    void markDetached();
    // A world attachment: the node hangs on the scene's grid (or, without a definition, is added
    // to the scene as a loose FX node).
    void attachToWorld(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node);
    void detachFromWorld(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node);
    // Lets the node play its FX for the name; the keyframe of a Keyframe withdraw type ends the FX.
    void playKeyframe(const std::string& name);

    // Replaces the attachment; only before the controller is deployed (a projectile's flight).
    void setAttachment(const AttachmentType& attachment) { m_attachment = attachment; }
    const AttachmentType& getAttachment() const { return m_attachment; }
    const eng::Handle<SceneSpatial>& getNode() const { return m_node; }
    const eng::Handle<SceneSpatial>& getAnchor() const { return m_anchor; }
    const eng::Handle<FXContext>& getContext() const { return m_context; }
    const SpatialFXCGOPtr& getDefinition() const { return m_definition; }
    bool isAttached() const { return m_attached; }
    bool hasStaticContext() const { return m_staticContext; }

protected:
    // Attaches the node (once) and starts it; false when the attachment refused it.
    virtual bool attachAndShowImpl();
    // Starts hiding the node; detaches it at once when there is nothing to wait for.
    virtual void fadeOutSpatial();
    // Takes the node out of the scene when attached; the base ignores the flag.
    virtual void detachImpl(bool immediate);

    eng::Handle<SceneSpatial> m_node;
    eng::Handle<SceneSpatial> m_anchor;
    AttachmentType m_attachment;
    SpatialFXCGOPtr m_definition;
    eng::Handle<FXContext> m_context;
    KeyframeFXManagerPtr m_keyframeFXManager;
    bool m_staticContext;
    bool m_attached;

private:
    void deployNodeFX();
};
typedef eng::Handle<SpatialFXController> SpatialFXControllerPtr;

} // namespace GameClient

#endif
