/*
 * Takes the audio listener away from the camera for as long as the controller is deployed.
 * Deploying clears the level's follow flag and joins the timed list, each update places the
 * listener around the hero and gives it a velocity, and withdrawing zeroes the velocity and sets
 * the flag again. The flag is a single switch on the level, not a count, so it records only the
 * last change.
 */
#include "cgo/fx/AudioDistortCGO.h"

#include "audio/AudioManager.h"
#include "cgo/fx/FXKindSupport.h"
#include "client/LevelInstance.h"
#include "fx/FXControllerManager.h"
#include "fx/TargetFXContext.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/EngMath>
#include <eng/Exception>

#include <glm/geometric.hpp>

namespace GameClient {

namespace {

CGOFactory<AudioDistortCGO> audioDistortFactory("cgo/fx/audioDistort");

// World units from the hero.
const float RADIUS = 5.0f;

class AudioDistortFXController : public FXKindController<FXController> {
public:
    AudioDistortFXController(const eng::Handle<LevelScene>& scene, const std::string& name,
                             const eng::Handle<MainCharacterNode>& hero, const eng::Handle<WithdrawType>& withdrawType)
        : FXKindController<FXController>(scene, name, withdrawType), scene(scene), hero(hero), phase(0.0f) {}

    void deployCallback() override {
        if (Level* level = scene->getLevel()) level->audioListenerFollowsCamera = false;
        if (getManager()) getManager()->addTimed(this);
    }

    void withdrawCallback() override {
        // The velocity is cleared even during shutdown, because nothing else here would take it
        // back and a leftover one would keep bending the pitch. Only the return to the camera is
        // skipped then.
        if (AudioManager* audio = audioManager()) audio->setListenerVelocity(glm::vec3(0.0f));
        if (getManager() && getManager()->isShuttingDown()) return;
        if (Level* level = scene->getLevel()) level->audioListenerFollowsCamera = true;
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        // Withdrawn, the listener is the camera control's again and must be left alone.
        if (!isDeployed()) return FXUpdateResult::Stop;
        const float a = fastSin(phase);
        const float b = fastSin(phase + eng::HALF_PI);
        // The two sines are a quarter turn apart, so the squared length before normalizing is 2 -
        // 2ab, which stays at about 1 or more; the vector cannot be zero. Phase 0 gives (0, -1,
        // 1), normalized to about (0, -0.71, 0.71).
        const glm::vec3 v = glm::normalize(glm::vec3(a, a - b, b));
        // Half a turn a second, so one round takes two seconds whatever the frame rate.
        phase += eng::PI * dt;
        if (AudioManager* audio = audioManager()) {
            // Velocity and offset share one direction: the velocity has length 25, the offset
            // length 5.
            audio->setListenerVelocity(RADIUS * RADIUS * v);
            audio->setListenerPosition(hero->getSpatial()->getWorldTranslation() + RADIUS * v);
        }
        return FXUpdateResult::Keep;
    }

private:
    AudioManager* audioManager() const {
        Level* level = scene->getLevel();
        return level ? level->audioManager.get() : nullptr;
    }

    eng::Handle<LevelScene> scene;
    eng::Handle<MainCharacterNode> hero;
    float phase;
};

} // namespace

AudioDistortCGO::AudioDistortCGO() { withdrawType = WithdrawType::external(); }

eng::Handle<FXController> AudioDistortCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<SceneSpatial>&, const AttachmentType&,
                                                     const eng::Handle<FXContext>& context) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<MainCharacterNode> hero = targetedLivingHero(levelScene, context);
    // An empty handle means there is nothing to play for this player; it is not an error. The
    // controller relies on this check, as it uses the hero without testing it.
    if (!hero) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new AudioDistortFXController(levelScene, name, hero, withdrawType));
}

} // namespace GameClient
