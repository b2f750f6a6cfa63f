/*
 * Flies a node between two points and ends when the flight's time is up. The definition reads
 * speed, gravity and the end attachment; at build time both attachments are resolved to fixed
 * points, which the controller turns into a flight and a duration. Deploy starts the flight and
 * the life countdown together, and a withdraw in mid-flight stops it.
 */
#include "cgo/fx/TrajectoryACGO.h"

#include "cgo/AttachmentDefinition.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/TrajectoryController.h"

#include <eng/EngTransform>
#include <eng/Exception>
#include <eng/Logger>

#include <glm/geometric.hpp>

namespace GameClient {

namespace {

eng::Logger trajectoryLogger("com.corvane.client.cgo.fx.TrajectoryACGO", __FILE__);

CGOFactory<TrajectoryACGO> trajectoryFactory("cgo/fx/trajectoryA");

class TrajectoryAFXController : public FXKindController<FXController> {
public:
    // The flight is created here but stands still until deployCallback starts it.
    TrajectoryAFXController(const eng::Handle<LevelScene>& levelScene, const TrajectoryACGOPtr& definition,
                            const eng::Handle<SceneSpatial>& node, const glm::vec3& start, const glm::vec3& end)
        : FXKindController<FXController>(levelScene, definition->name, WithdrawType::self()), node(node),
          flight(new TrajectoryController(start, end, node, definition->gravity, definition->speed, false, false,
                                          0.0f)),
          duration(0.0f) {
        // The time follows the straight line, not the longer arc: ends 10 apart at speed 5 give 2
        // seconds, whatever the gravity.
        const float distance = glm::distance(start, end);
        // Ends that coincide, or no speed, make no flight: the node lands at the end at once (the
        // flight's own rule) and the FX ends in the next frame.
        if (distance > 0.0f && definition->speed > 0.0f) duration = distance / definition->speed;
    }

    void deployCallback() override {
        if (getManager()) getManager()->addTimed(this);
        flight->start();
        // A duration of 0 is passed on as well, so the FX without a flight also ends by itself.
        setTimeToLive(duration);
    }

    void withdrawCallback() override {
        // Stopping puts the node at the end.
        if (!flight->isFinished()) flight->stop();
    }

    float getDuration() const { return duration; }

private:
    eng::Handle<SceneSpatial> node;
    TrajectoryControllerPtr flight;
    float duration;
};

} // namespace

void TrajectoryACGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    // The current value doubles as the default, so a missing key leaves the speed at 5 and the
    // gravity at 10.
    capsule.readFloat("speed", speed, speed);
    capsule.readFloat("gravity", gravity, gravity);
    AttachmentDefinition end;
    // Presetting "None" means a nested table that names no kind leaves endAttachmentType as it
    // was.
    end.kind = "None";
    if (capsule.readNested("endAttachmentType", end)) {
        const AttachmentType attachment = end.toAttachmentType();
        if (attachment.kind != AttachmentType::None) endAttachmentType = attachment;
    }
}

eng::Handle<FXController> TrajectoryACGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                   const eng::Handle<SceneSpatial>& node,
                                                   const AttachmentType& attachment,
                                                   const eng::Handle<FXContext>& context) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    // An end that cannot be resolved stays at the origin; the attachment says whether it warns.
    eng::EngTransform start;
    // Both points are taken once, at build, so a target that moves afterwards is not followed.
    attachment.resolveTransform(node, context, start);
    eng::EngTransform end;
    endAttachmentType.resolveTransform(node, context, end);
    return eng::Handle<FXController>(
        new TrajectoryAFXController(levelScene, TrajectoryACGOPtr(this), node, start.translation, end.translation));
}

} // namespace GameClient
