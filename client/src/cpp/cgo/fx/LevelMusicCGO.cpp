/*
 * Builds the controller that keeps a level's music set on the music manager's stack. The
 * definition reads and loads three tracks, then buildImpl hands itself to a controller that pushes
 * a set at deploy and pops it at withdraw. Every push and pop uses the definition's name as the
 * key, and the swap after an intro pops before it pushes, so each deploy leaves one set for the
 * withdraw to remove.
 */
#include "cgo/fx/LevelMusicCGO.h"

#include "audio/Sound.h"
#include "lua/LuaReadable.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/LevelSound.h"
#include "cgo/fx/MusicCGO.h"
#include "fx/FXControllerManager.h"
#include "fx/MusicManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger levelMusicCGOLogger("com.corvane.client.cgo.fx.LevelMusicCGO", __FILE__);

CGOFactory<LevelMusicCGO> levelMusicCGOFactory("cgo/fx/levelmusic");

// Holds the definition's music set on the stack while deployed; with an intro, swaps the intro's
// set for the music's, under the same name, when the intro's time is up.
class LevelMusicFXController : public FXKindController<FXController> {
public:
    LevelMusicFXController(const eng::Handle<LevelScene>& levelScene, const LevelMusicCGOPtr& definition)
        : FXKindController<FXController>(levelScene, definition->name, definition->withdrawType), levelScene(levelScene),
          definition(definition), introTimer(0.0f) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        MusicManager& music = levelMusic(levelScene);
        // The intro needs both a sound and a positive duration; with either missing, the music set
        // is pushed at once and introTimer is not touched.
        if (definition->intro.sound && definition->introDuration > 0.0f) {
            introTimer = definition->introDuration;
            music.pushMusicSet(definition->name, definition->intro, definition->ambient);
            // The swap to the music happens in updateTime, so the controller has to be on the
            // manager's timed list.
            getManager()->addTimed(this);
        } else {
            music.pushMusicSet(definition->name, definition->music, definition->ambient);
        }
    }
    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result = FXUpdateResult::Keep;
        // The lifetime is checked first, so an FX that ends in this frame does not swap sets just
        // before it is withdrawn.
        if (timeToLiveEnded(dt, result)) return result;
        // The timer passes zero once per deploy, so the swap runs once. With an introDuration of 2
        // and frames of 0.5, the fourth update brings it to 0 and swaps; later updates skip the
        // block.
        if (introTimer > 0.0f) {
            introTimer -= dt;
            if (introTimer <= 0.0f) {
                MusicManager& music = levelMusic(levelScene);
                // The intro's set must go before the music's is pushed, because both carry the
                // same name and the withdraw pops that name just once.
                music.popMusicSet(definition->name);
                music.pushMusicSet(definition->name, definition->music, definition->ambient);
            }
        }
        return FXUpdateResult::Keep;
    }
    void withdrawCallback() override { levelMusic(levelScene).popMusicSet(definition->name); }

private:
    eng::Handle<LevelScene> levelScene;
    LevelMusicCGOPtr definition;
    // Seconds of intro left; 0 or less when there is no intro or it is over.
    float introTimer;
};

} // namespace

// The base fields come first because readMusicTrack derives each loop flag from withdrawType. The
// intro gets the same flag as the music, so it may loop until its timer ends it.
void LevelMusicCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    readMusicTrack(capsule, "music", *withdrawType, music);
    readMusicTrack(capsule, "ambient", *withdrawType, ambient);
    readMusicTrack(capsule, "intro", *withdrawType, intro);
    capsule.readFloat("introDuration", introDuration, introDuration);
}

void LevelMusicCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    music.loadDependencies(bucket);
    ambient.loadDependencies(bucket);
    intro.loadDependencies(bucket);
    ENG_LOG_DEBUG(levelMusicCGOLogger, "%s: loadWithBucket: withdrawType=%s intro=`%s' ambient=`%s' music=`%s'", name, withdrawType,
                  intro.source.name, ambient.source.name, music.source.name);
}

eng::Handle<FXController> LevelMusicCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                   const eng::Handle<SceneSpatial>& node,
                                                   const AttachmentType& attachment,
                                                   const eng::Handle<FXContext>& context) {
    (void)node;
    (void)attachment;
    (void)context;
    return eng::Handle<FXController>(new LevelMusicFXController(levelScene, LevelMusicCGOPtr(this)));
}

} // namespace GameClient
