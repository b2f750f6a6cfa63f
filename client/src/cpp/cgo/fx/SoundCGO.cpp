/*
 * Defines a sound effect whose audio is loaded once per definition, in loadDependencies, and only
 * started by the controllers. read must run first, because loading uses the source and gain it
 * fills in. buildImpl hands out a controller holding the definition, and deploying that controller
 * plays the shared sound and lets the controller itself expire.
 */
#include "cgo/fx/SoundCGO.h"

#include "audio/AudioData.h"
#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/SoundConfig.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger soundCGOLogger("com.corvane.client.cgo.fx.SoundCGO", __FILE__);

CGOFactory<SoundCGO> soundFactory("cgo/fx/sound");

// The asset type a missing "source" leaves: no type at all.
const GameContract::AssetType UNKNOWN_ASSET = static_cast<GameContract::AssetType>(8);

// Holds the definition rather than a sound of its own, so two controllers of one definition call
// play() on the same Sound object.
class SoundFXController : public FXController {
public:
    SoundFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<SoundCGO>& definition,
                      const eng::Handle<FXContext>& context)
        : FXController(scene, definition->name, definition->withdrawType), definition(definition), context(context) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // The withdraw at the next frame leaves the sound playing to its end.
    void deployCallback() override {
        // Only the controller's lifetime is cut to zero here; no callback in this class stops the
        // sound.
        setTimeToLive(0.0f);
        definition->sound->play();
    }

private:
    eng::Handle<SoundCGO> definition;
    eng::Handle<FXContext> context;
};

} // namespace

// Marks the type as unset before read runs, so a definition without a source does not carry a real
// asset type.
SoundCGO::SoundCGO() { source.type = UNKNOWN_ASSET; }

void SoundCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.getState().getAssetId("source", source);
    capsule.readFloat("gain", gain, gain);
}

void SoundCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXCGO::loadDependencies(bucket);
    // An unnamed source is not reported here; sound stays empty and the failure shows up in
    // buildImpl when the effect is used.
    if (source.name.empty()) return;
    const eng::Handle<AudioData> data = bucket->requestAudioData(source.name, static_cast<int32_t>(source.type));
    const eng::Handle<AudioManager>& audio = bucket->getManager()->getServices().audioManager;
    if (!data || !audio) {
        ENG_LOG_WARN(soundCGOLogger, "cannot locate sound `%s'", source.name);
        return;
    }
    // The gain goes into the configuration at load time, so changing the field afterwards does not
    // reach the sound through this code.
    sound = audio->load(createSoundConfig(data)->setGain(gain));
}

eng::Handle<FXController> SoundCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                              const eng::Handle<SceneSpatial>&, const AttachmentType&,
                                              const eng::Handle<FXContext>& context) {
    if (!sound) throw BuilderFailure(__FILE__, __LINE__, "no sound configured");
    return eng::Handle<FXController>(new SoundFXController(levelScene, eng::Handle<SoundCGO>(this), context));
}

} // namespace GameClient
