// An FX controller that turns keyframe names into FX: it holds FX definitions filed under keyframe
// names and builds and deploys them when a keyframe is hit, withdraws those whose withdraw type
// names the keyframe when it comes, and deploys prepared child controllers at their keyframes. The
// base of the keyframe FX controller, the animation FX controller and the keyframe trigger FX.
//
// Everything runs on the main thread; keyframeHit may be entered from an animation update or a
// node's keyframe dispatch, and the FX it deploys may hit keyframes or change this controller's
// tables in turn, so each walk goes over a snapshot.
#ifndef GAMECLIENT_FX_ABSTRACTKEYFRAMEFXCONTROLLER_H
#define GAMECLIENT_FX_ABSTRACTKEYFRAMEFXCONTROLLER_H

#include "cgo/FXCGO.h"
#include "fx/FXController.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <map>
#include <ostream>
#include <set>
#include <string>

namespace GameClient {

class FXContext;
class LevelScene;
class SceneSpatial;

class AbstractKeyframeFXController : public FXController {
public:
    typedef std::multimap<std::string, eng::Handle<FXController> > ControllerTable;

    // `node` may be null. The controller's name is empty.
    AbstractKeyframeFXController(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                 const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                                 const eng::Handle<WithdrawType>& withdrawType);
    ~AbstractKeyframeFXController() override;

    // Adopts the controller as a child deployed at every hit of the keyframe (not with this
    // controller); null does nothing.
    virtual void addKeyframeChild(const std::string& keyframe, const eng::Handle<FXController>& controller);
    void addKeyframeChildren(const ControllerTable& children);
    // Files every pair of the table, in its order.
    void addKeyframeFX(const KeyframeFXTable& table);
    // Takes out, per pair of the table, the first entry of that name with that definition.
    void removeKeyframeFX(const KeyframeFXTable& table);

    // Builds and deploys the definitions filed under the name, deploys the children of the name
    // and withdraws the FX that end at it. Nothing once destroyed.
    virtual void keyframeHit(const std::string& keyframe);

    // The longer of this controller's own time and that of the FX it started that do not end by
    // themselves.
    float getRemainingTime() const override;
    // The controller's text, then ": spatial=`NODE'" ("(null)" without node).
    void print(std::ostream& os) const override;

    const KeyframeFXTable& getKeyframeFX() const { return m_keyframeFX; }
    const ControllerTable& getKeyframeChildren() const { return m_keyframeChildren; }
    const ControllerTable& getKeyframeWithdrawals() const { return m_keyframeWithdrawals; }
    const std::set<eng::Handle<FXController> >& getSpawned() const { return m_spawned; }
    const eng::Handle<SceneSpatial>& getNode() const { return m_node; }
    const eng::Handle<FXContext>& getContext() const { return m_context; }
    const AttachmentType& getAttachment() const { return m_attachment; }

    void withdrawCallback() override;
    // Starts playing.
    void deployCallback() override;
    void destroyCallback() override;

protected:

    // Stops what the controller plays (the animation; the keyframe FX controller hits "finish").
    virtual void stopIfPlaying() = 0;
    // Starts it (the keyframe FX controller hits "start").
    virtual void play() = 0;

    bool m_playbackStopped;
    KeyframeFXTable m_keyframeFX;
    ControllerTable m_keyframeChildren;
    ControllerTable m_keyframeWithdrawals;
    std::set<eng::Handle<FXController> > m_spawned;
    eng::Handle<FXContext> m_context;
    AttachmentType m_attachment;
    eng::Handle<LevelScene> m_levelScene;
    eng::Handle<SceneSpatial> m_node;
};
typedef eng::Handle<AbstractKeyframeFXController> AbstractKeyframeFXControllerPtr;

} // namespace GameClient

#endif
