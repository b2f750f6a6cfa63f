#include "cgo/fx/AnnouncerCGO.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "lua/LuaReadable.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/LevelSound.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "ui/Narrator.h"
#include "ui/UIManager.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger announcerCGOLogger("com.corvane.client.cgo.fx.AnnouncerCGO", __FILE__);

CGOFactory<AnnouncerCGO> announcerCGOFactory("cgo/fx/announcer");

// A safety margin past the sound's length, for a sound that never reports its end.
const float SOUND_END_MARGIN_SECONDS = 1.0f;

Narrator& narratorOf(const eng::Handle<LevelScene>& levelScene) {
    return *(*levelScene->uiManager).getNarrator();
}

// The queued announcement itself: deployed by the narrator when its turn comes, it shows, plays
// and ducks the music, and hands over to the next announcement when it is withdrawn.
class AnnouncerController : public FXKindController<FXController> {
public:
    AnnouncerController(const eng::Handle<LevelScene>& levelScene, const AnnouncerCGOPtr& definition)
        : FXKindController<FXController>(levelScene, definition->name, definition->withdrawType), levelScene(levelScene),
          audio(&levelAudio(levelScene)), definition(definition), remaining(0.0f) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        narratorOf(levelScene).show(definition->image, definition->message);
        const eng::Handle<Sound>& sound = definition->getSound();
        sound->play();
        remaining = sound->getDuration() + SOUND_END_MARGIN_SECONDS;
        audio->duck();
        getManager()->addTimed(this);
    }
    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result = FXUpdateResult::Keep;
        if (timeToLiveEnded(dt, result)) return result;
        remaining -= dt;
        const eng::Handle<Sound>& sound = definition->getSound();
        if (remaining < 0.0f) {
            ENG_LOG_WARN(announcerCGOLogger, "force stop of sound `%s'", definition->source.name);
            sound->stop();
            return FXUpdateResult::Withdraw;
        }
        return sound->isPlaying() ? FXUpdateResult::Keep : FXUpdateResult::Withdraw;
    }
    void withdrawCallback() override {
        // At the level's teardown the queue is being emptied: nothing more may start.
        FXControllerManager* manager = getManager();
        if (manager && manager->isShuttingDown()) {
            audio->unduck();
            return;
        }
        Narrator& narrator = narratorOf(levelScene);
        if (!narrator.isStopping()) narrator.next();
        // The music comes back after the last announcement only: fading it up and at once down
        // again between two would let the mixer's ramp lift it for a moment.
        if (!narrator.isActive()) audio->unduck();
    }

private:
    eng::Handle<LevelScene> levelScene;
    eng::Handle<AudioManager> audio;
    AnnouncerCGOPtr definition;
    float remaining;
};

// What the caller deploys: it queues the announcement with the narrator and ends at the next
// frame; the announcement lives on in the queue.
class AddToNarratorController : public FXController {
public:
    AddToNarratorController(const eng::Handle<LevelScene>& levelScene, const AnnouncerCGOPtr& definition)
        : FXController(levelScene, definition->name, WithdrawType::createTime(0.0f)), levelScene(levelScene),
          definition(definition) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        eng::Handle<FXController> announcement(new AnnouncerController(levelScene, definition));
        narratorOf(levelScene).enqueue(announcement);
        setTimeToLive(0.0f);
    }

private:
    eng::Handle<LevelScene> levelScene;
    AnnouncerCGOPtr definition;
};

const FXFieldTable<AnnouncerCGO>& announcerFields() {
    static const FXFieldTable<AnnouncerCGO> table =
        FXFieldTable<AnnouncerCGO>()
            .add([](LuaInputCapsule& capsule, AnnouncerCGO& d) { capsule.getState().getAssetId("source", d.source); })
            .add("gain", &AnnouncerCGO::gain)
            .add("message", &AnnouncerCGO::message)
            .add("image", &AnnouncerCGO::image)
            .add("mainCharacter", &AnnouncerCGO::mainCharacter);
    return table;
}

} // namespace

AnnouncerCGO::AnnouncerCGO() { source.type = GameContract::UNKNOWN; }

void AnnouncerCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    announcerFields().read(capsule, *this);
}

void AnnouncerCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    if (source.name.empty() || !bucket) return;
    const eng::Handle<AudioStreamFactory> stream =
        bucket->requestAudioStream(source.name, static_cast<int32_t>(source.type));
    if (!stream) {
        ENG_LOG_WARN(announcerCGOLogger, "cannot locate sound `%s'", source.name);
        return;
    }
    ResourceManager* resources = bucket->getManager();
    const eng::Handle<AudioManager> audio = resources ? resources->getServices().audioManager : nullptr;
    const eng::Handle<SoundConfig> config = createSoundConfig(stream);
    config->setGain(gain);
    if (audio) sound = audio->load(config);
    if (!sound) {
        ENG_LOG_ERROR(announcerCGOLogger, "Sound file could not be found");
        return;
    }
    // The voice is heard over everything else: the duck that lowers the music leaves it alone.
    sound->setDuckable(false);
}

eng::Handle<FXController> AnnouncerCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                  const eng::Handle<SceneSpatial>& node,
                                                  const AttachmentType& attachment,
                                                  const eng::Handle<FXContext>& context) {
    (void)node;
    (void)attachment;
    if (!sound) throw BuilderFailure(__FILE__, __LINE__, "no sound configured");
    if (!isBuiltForContext(mainCharacter, context)) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new AddToNarratorController(levelScene, AnnouncerCGOPtr(this)));
}

} // namespace GameClient
