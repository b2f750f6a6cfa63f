/*
 * Plays one piece through the music manager and ends the FX when that piece is no longer current.
 * The definition's name serves as the music id throughout: deploy starts the piece under it, each
 * update compares it with the manager's current id, and withdraw stops the piece by it. The track
 * reader here is also used by the level music FX.
 */
#include "cgo/fx/MusicCGO.h"

#include "audio/Sound.h"
#include "lua/LuaReadable.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/LevelSound.h"
#include "fx/FXControllerManager.h"
#include "fx/MusicManager.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger musicCGOLogger("com.corvane.client.cgo.fx.MusicCGO", __FILE__);

CGOFactory<MusicCGO> musicCGOFactory("cgo/fx/music");

// Plays the piece and lasts while it is the music manager's current one.
class MusicFXController : public FXKindController<FXController> {
public:
    MusicFXController(const eng::Handle<LevelScene>& levelScene, const MusicCGOPtr& definition)
        : FXKindController<FXController>(levelScene, definition->name, definition->withdrawType), levelScene(levelScene),
          definition(definition) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        ENG_LOG_DEBUG(musicCGOLogger, "triggering music: `%s'", definition->music.source.name);
        levelMusic(levelScene).playMusic(definition->name, definition->music);
        // Without the timed list updateTime would not run, and the FX would not notice that its
        // piece had ended.
        getManager()->addTimed(this);
    }
    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result = FXUpdateResult::Keep;
        // An expired lifetime decides the result before the manager is asked about the current
        // piece.
        if (timeToLiveEnded(dt, result)) return result;
        // Another piece took over, the piece ended, or the music was stopped.
        if (levelMusic(levelScene).getCurrentMusicId() != definition->name) return FXUpdateResult::Withdraw;
        return FXUpdateResult::Keep;
    }
    // Stops the piece only while it is still the current one under this name.
    void withdrawCallback() override { levelMusic(levelScene).stopMusic(definition->name); }

private:
    eng::Handle<LevelScene> levelScene;
    MusicCGOPtr definition;
};

} // namespace

void readMusicTrack(LuaInputCapsule& capsule, const char* field, const WithdrawType& withdrawType,
                    MusicTrack& track) {
    const LuaValue* value = capsule.getState().find(field);
    if (value && value->kind == LuaValue::Table) capsule.readNested(field, track);
    // Set after the table is read and even when there is none, so the withdraw type has the last
    // word over a loop flag in the table. A Time withdraw type of 3 seconds gives looping = false;
    // an external one gives true.
    track.looping = !withdrawType.isSelfWithdrawing();
}

void MusicCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    // FXCGO::read must have run by now, since withdrawType is dereferenced here.
    readMusicTrack(capsule, "music", *withdrawType, music);
    capsule.readBool("mainCharacter", mainCharacter);
}

void MusicCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    music.loadDependencies(bucket);
    ENG_LOG_DEBUG(musicCGOLogger, "%s: loadWithBucket: withdrawType=%s music=`%s'", name, withdrawType, music.source.name);
}

eng::Handle<FXController> MusicCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                              const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                              const eng::Handle<FXContext>& context) {
    (void)node;
    (void)attachment;
    // An empty handle, meaning no controller, is returned in one case only: the flag is set and
    // the context names a target that is not the main character. A null context, another kind of
    // context or a null target all let the music play.
    if (mainCharacter) {
        // A context that names no target plays for everyone.
        if (const TargetFXContext* target = dynamic_cast<const TargetFXContext*>(context.get())) {
            const eng::Handle<SceneSpatial> affected = target->getTarget();
            if (affected && !affected->isMainCharacter()) return eng::Handle<FXController>();
        }
    }
    return eng::Handle<FXController>(new MusicFXController(levelScene, MusicCGOPtr(this)));
}

} // namespace GameClient
