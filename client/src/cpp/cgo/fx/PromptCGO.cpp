/*
 * Shows an encounter prompt as a picture in screen space, plays its sound and, for a prompt with a
 * duration, feeds a count-down to the task tracker. Pictures and sound streams are requested once
 * and kept in a mutex-guarded store shared by all definitions. The order is read(),
 * loadDependencies(), finishLoading(), then builds: finishLoading() takes the stored handles by
 * prompt type and assembles the node that buildImpl() copies for each controller. The controller
 * then runs on its own clock, first the picture, then the count-down, then its withdrawal.
 */
#include "cgo/fx/PromptCGO.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/SoundConfig.h"
#include "client/GameWindow.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "ui/UIManager.h"

#include <eng/BuiltInMaterials>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Quad>
#include <eng/Texture>

#include <IceUtil/Time.h>

#include <cmath>
#include <mutex>

namespace GameClient {

namespace {

eng::Logger promptCGOLogger("com.corvane.client.cgo.fx.PromptCGO", __FILE__);

CGOFactory<PromptCGO> promptFactory("cgo/fx/prompt");

// The names, the values, the picture formats and the sounds are parallel arrays indexed by the
// enum's value, 0 to 2. A new prompt type needs an entry at the same place in each, and the counts
// of 3 here, in Preloaded and in preload() must grow with it.
const char* const promptTypeNames[] = {"Hurry", "Run", "Survive"};
const int promptTypeValues[] = {PromptCGO::Hurry, PromptCGO::Run, PromptCGO::Survive};
const LuaEnumTable promptTypes = {promptTypeNames, promptTypeValues, 3};

const char* const pictureFormats[] = {"prompts/fx.encounter.hurry.%d.png", "prompts/fx.encounter.runForIt.%d.png",
                                      "prompts/fx.encounter.survive.%d.png"};
const char* const sounds[] = {"fx.audio.foley.special.hurry.01.ogg", "fx.audio.foley.special.runForIt.01.ogg",
                              "fx.audio.foley.special.survive.01.ogg"};

// The sound asset kind of the audio locations.
const int32_t ASSET_SOUND = 25;

// What the preload fetched, by prompt type: the picture names, the pictures and the sound streams.
struct Preloaded {
    // Guards the members below. preload() writes them and finishLoading() and pictureName() read
    // them, each under this lock.
    std::mutex mutex;
    bool done = false;
    std::string pictures[3];
    eng::Handle<eng::TextureKey> textures[3];
    eng::Handle<AudioStreamFactory> streams[3];
};

// A function-local static is built on first use, and the language makes that construction safe
// between threads.
Preloaded& preloaded() {
    static Preloaded instance;
    return instance;
}

// Run and Hurry have their own picture and sound; every other value takes Survive's.
int32_t indexOf(int32_t type) { return type == PromptCGO::Run || type == PromptCGO::Hurry ? type : PromptCGO::Survive; }

const float SPLASH_TIME = 2.0f;

class PromptFXController : public FXController {
public:
    // The life is the longer of the duration and the splash time: a duration of 10 gives 10
    // seconds, one of 0 or 1.5 gives 2. The sound handle is the definition's own, whereas the node
    // is a copy made for this controller.
    PromptFXController(const eng::Handle<SceneSpatial>& node, const PromptCGOPtr& definition)
        : FXController(node->getLevelScene(), definition->name,
                       WithdrawType::createTime(definition->duration > SPLASH_TIME ? definition->duration : SPLASH_TIME)),
          node(node), definition(definition), elapsed(0.0f), sound(definition->sound),
          countDown(definition->countDown) {
        // Looked up in the copied node, so hiding the picture later leaves the definition's prompt
        // node as it was. The name must match the one finishLoading() gives the quad.
        if (node->getNode()) splash = node->getNode()->findChild("PromptSplash");
    }

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void withdrawCallback() override {
        // The HUD goes with the level.
        if (getManager() && getManager()->isShuttingDown()) return;
        // Only a prompt that counts down writes to the tracker, so only such a prompt resets it.
        // One without a duration must leave alone what another prompt may be showing there.
        if (countDown) tracker()->setTask(std::string(), std::string(), false, true);
        node->getSpatial()->removeFromParent();
        node->detachedFromScene();
    }

    void deployCallback() override {
        node->getLevelScene()->addFX(node);
        // Without a place on the timed list updateTime() would not be driven, and the picture
        // would neither hide nor give way to the count-down.
        if (getManager()) getManager()->addTimed(this);
        if (sound) sound->play();
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // Only a time to live that was set runs out: these controllers are on the timed list for
        // their own per-frame work, with none when they end from outside.
        if (countDownTimeToLive(dt, result)) return result;
        elapsed += dt;
        // Up to and including two seconds only the picture shows. With a duration of 10, an update
        // at 4 seconds hides the picture again, which is harmless, and writes "0:06"; with a
        // duration of 0 the first update past two seconds withdraws the prompt.
        if (elapsed <= SPLASH_TIME) return FXUpdateResult::Keep;
        if (!splash) throw eng::NullHandleException(__FILE__, __LINE__);
        splash->getSceneHints()->cullHint = eng::CullHint::Always;
        if (countDown) {
            tracker()->setTask(PromptCGO::typeName(definition->promptType),
                               promptCountDownText(definition->duration - elapsed), false, false);
        }
        return elapsed >= definition->duration ? FXUpdateResult::Withdraw : FXUpdateResult::Keep;
    }

private:
    const TaskTrackerPtr& tracker() const {
        const eng::Handle<LevelScene>& scene = node->getLevelScene();
        if (!scene->uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
        return scene->uiManager->getTaskTracker();
    }

    eng::Handle<SceneSpatial> node;
    PromptCGOPtr definition;
    float elapsed;
    eng::Handle<eng::Spatial> splash;
    eng::Handle<Sound> sound;
    bool countDown;
};

} // namespace

// Both casts cut towards zero, so 75.9 seconds give "1:15", and the last frame's slight overshoot,
// say -0.1, still reads "0:00".
std::string promptCountDownText(float remaining) {
    const int32_t minutes = static_cast<int32_t>(remaining / 60.0f);
    const int32_t seconds = static_cast<int32_t>(std::fmod(remaining, 60.0f));
    return eng::formatString("%d:%02d", minutes, seconds);
}

void PromptCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    IceUtil::Time time;
    // A definition without a readable duration keeps the default of 0, which finishLoading() takes
    // to mean no count-down.
    if (capsule.getState().getDuration(time)) duration = static_cast<float>(time.toSecondsDouble());
    capsule.readEnum("promptType", promptType, promptTypes);
}

void PromptCGO::preload(ResourceLoaderBucket* bucket) {
    Preloaded& p = preloaded();
    std::lock_guard<std::mutex> lock(p.mutex);
    // A null bucket returns before done is set, so a later call with a real bucket can still make
    // the requests.
    if (p.done || !bucket) return;
    p.done = true;
    for (int i = 0; i < 3; ++i) {
        p.pictures[i] = eng::formatString(pictureFormats[i], 1024);
        p.textures[i] = bucket->requestTexture(p.pictures[i]);
        p.streams[i] = bucket->requestAudioStream(sounds[i], ASSET_SOUND);
    }
}

// Goes through indexOf(), so an unknown type yields Survive's picture here, while typeName()
// throws for it. The reference outlives the lock because the store is static.
const std::string& PromptCGO::pictureName(int32_t type) {
    Preloaded& p = preloaded();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.pictures[indexOf(type)];
}

const char* PromptCGO::soundName(int32_t type) { return sounds[indexOf(type)]; }

std::string PromptCGO::typeName(int32_t type) {
    if (type < 0 || type > 2) throw eng::IllegalArgumentException(__FILE__, __LINE__, eng::formatString("unknown enumeration value %d", type));
    return promptTypeNames[type];
}

void PromptCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXCGO::loadDependencies(bucket);
    preload(bucket);
}

void PromptCGO::finishLoading(GameWindow* window) {
    FXCGO::finishLoading(window);
    // Derived here, after read() has settled the duration; each controller copies the flag when it
    // is built.
    countDown = duration > 0.0f;
    promptNode = new eng::Node();
    // Tools and tests may finish loading without a window: the picture then takes the default
    // screen.
    Viewport viewport = {0, 0, 1280, 720};
    if (window) viewport = window->getScaledViewport();
    const float width = static_cast<float>(viewport.width);
    const float height = static_cast<float>(viewport.height);
    // Sized as a share of the viewport: on the default 1280 by 720 screen the quad is 768 by 432
    // and its position works out as (640, 504).
    eng::Handle<eng::Quad> splash(
        new eng::Quad("PromptSplash", width * 0.6f, height * 0.6f, eng::QuadOrientation::XY, false));
    splash->setSolidColor(eng::ColorRGBA(1.0f, 1.0f, 1.0f, 0.75f));
    eng::Handle<eng::Material> material(new eng::Material(eng::defaultTextureMaterialType()));
    material->setTechnique("default");
    const int32_t index = indexOf(promptType);
    eng::Handle<AudioStreamFactory> stream;
    {
        // The lock is held just long enough to copy the two handles, so loading the sound below
        // does not block other users of the store.
        Preloaded& p = preloaded();
        std::lock_guard<std::mutex> lock(p.mutex);
        material->setTexture(0, p.textures[index]);
        stream = p.streams[index];
    }
    splash->setMaterial(material, true);
    splash->getSceneHints()->cullHint = eng::CullHint::Never;
    splash->getSceneHints()->renderBucketType = eng::RenderBucketType::Ortho;
    splash->getSceneHints()->orthoOrder = 0;
    // The HUD's orthographic space has y growing upwards: seven tenths of the way up.
    splash->setTranslation(glm::vec3(static_cast<float>(viewport.x) + 0.5f * width,
                                     static_cast<float>(viewport.y) + 0.7f * height, 0.0f));
    promptNode->attachChild(splash);
    try {
        const eng::Handle<AudioManager> audio = window ? window->getAudioManager() : eng::Handle<AudioManager>();
        // Thrown to reach the handler below: a missing stream, window or audio manager takes the
        // same path as a failed load, and the prompt stays usable but silent.
        if (!stream || !audio) throw eng::NullHandleException(__FILE__, __LINE__);
        sound = audio->load(createSoundConfig(stream));
    } catch (const eng::Exception& e) {
        ENG_LOG_WARN(promptCGOLogger, "error reading\n%s", e);
        sound = nullptr;
    }
}

eng::Handle<FXController> PromptCGO::buildImpl(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>& node,
                                               const AttachmentType&, const eng::Handle<FXContext>&) {
    // A null promptNode means finishLoading() has not run. The parent serves only to give the
    // level scene; the prompt is not attached to it.
    if (!node || !promptNode) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<eng::Spatial> copy = promptNode->makeCopy(true, true);
    eng::Handle<SceneSpatial> promptScene(new SceneSpatial(node->getLevelScene(), copy));
    return eng::Handle<FXController>(new PromptFXController(promptScene, PromptCGOPtr(this)));
}

} // namespace GameClient
