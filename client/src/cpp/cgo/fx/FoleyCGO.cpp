/*
 * Plays positioned sounds as effects in four ways: once, looping, repeated after a pause, or as a
 * being's vocalization. loadDependencies() has to run before a build, since it turns the source
 * names into the configs from which makeFoleys() loads the sounds for each controller. A
 * controller then starts, moves and stops those sounds through its deploy, update and withdraw
 * callbacks. Controllers of one definition share its current index, which advance() moves after a
 * sound is chosen, so successive effects vary their sound.
 */
#include "cgo/fx/FoleyCGO.h"

#include "audio/AudioData.h"
#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/AudioUtil.h"
#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "lua/LuaReadable.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/LevelSound.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/BeingNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Logger>
#include <eng/Spatial>

#include <GameContract/Asset.h>

namespace GameClient {

namespace {

eng::Logger foleyCGOLogger("com.corvane.client.cgo.fx.FoleyCGO", __FILE__);

CGOFactory<SimpleFoleyCGO> simpleFactory("cgo/fx/simpleFoley");
CGOFactory<LoopingFoleyCGO> loopingFactory("cgo/fx/loopingFoley");
CGOFactory<RepeatingFoleyCGO> repeatingFactory("cgo/fx/repeatingFoley");
CGOFactory<VocalizationFoleyCGO> vocalizationFactory("cgo/fx/vocalization");

// What every foley controller shares: the sounds made for it, the one playing, and following
// the node that its attachment names while a sound plays.
class AbstractFoleyFXController : public FXKindController<FXController>, public eng::TransformListener {
public:
    AbstractFoleyFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& parent,
                              const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                              const std::vector<FoleyPtr>& foleys, const FoleyCGOPtr& definition)
        : FXKindController<FXController>(scene, definition->name, definition->withdrawType), parent(parent),
          attachment(attachment), context(context), definition(definition), foleys(foleys) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // The first transform counts as an update, so a sound gets its place as soon as one is
    // reported, before the node moves.
    void transformInitialized(const eng::EngTransform& transform) override { transformUpdated(transform); }
    void transformUpdated(const eng::EngTransform& transform) override {
        if (current) current->setPosition(transform.translation);
    }

protected:
    // Plays the sound at `index`: the definition moves on, the sound takes the node's place at
    // once and follows it.
    void startSound(int32_t index) {
        // Set before the listener is added, because transformUpdated() ignores transforms while
        // there is no current sound. Playing comes last so that a place reported on registration
        // is already applied.
        current = foleys.at(static_cast<size_t>(index));
        // The caller has read its index by now, so this affects only later choices, including
        // those of other controllers with the same definition.
        definition->advance();
        attachment.addTransformListener(parent, context, eng::Handle<eng::TransformListener>(this));
        ENG_LOG_DEBUG(foleyCGOLogger, "%s: deploy foley: `%s'", definition->name, current);
        current->play();
    }
    void stopSound() {
        // In the controllers that use startSound(), a current sound also means that the listener
        // is registered. Returning early therefore avoids removing a listener that was never
        // added, as after a deploy skipped by probability.
        if (!current) return;
        attachment.removeTransformListener(parent, context, eng::Handle<eng::TransformListener>(this));
        current->stop();
        current = nullptr;
    }
    // The time-to-live rule, only once a time to live is set; otherwise Withdraw when the sound
    // has ended (simple and vocalization).
    FXUpdateResult untilTheSoundEnds(float dt) {
        FXUpdateResult result = FXUpdateResult::Keep;
        if (timeToLiveEnded(dt, result)) return result;
        // With no current sound this asks for a withdraw too, so an update after a skipped deploy
        // does not keep the effect alive.
        return current && current->isPlaying() ? FXUpdateResult::Keep : FXUpdateResult::Withdraw;
    }
    bool skippedByProbability() {
        const float roll = FXRandom::unit32();
        // With a probability of 0.25, a roll of 0.2 plays and one of 0.6 skips; a roll equal to
        // the probability still plays.
        if (roll <= definition->probability) return false;
        ENG_LOG_DEBUG(foleyCGOLogger, "%s: skipping foley due to probability=%.2f roll=%.2f", definition->name,
                      definition->probability, roll);
        return true;
    }

    eng::Handle<SceneSpatial> parent;
    AttachmentType attachment;
    eng::Handle<FXContext> context;
    FoleyCGOPtr definition;
    std::vector<FoleyPtr> foleys;
    // Null while nothing has been started or after a stop. It may also hold a sound that has ended
    // by itself, so isPlaying() has to be asked separately.
    FoleyPtr current;
};

// Plays one sound per deploy, taken from the definition's shared index, and does not move on to
// another when it ends.
class SimpleFoleyFXController : public AbstractFoleyFXController {
public:
    using AbstractFoleyFXController::AbstractFoleyFXController;

    void deployCallback() override {
        if (skippedByProbability()) {
            // No sound and no listener exist on this path, so the later withdraw finds nothing to
            // undo.
            setTimeToLive(0.0f);
            return;
        }
        startSound(definition->getCurrentIndex());
        // Updates are what notice the end of the sound. With other withdraw types this callback
        // does not ask for them, so the end of the sound does not withdraw the effect by this
        // route.
        if (getWithdrawType()->kind == WithdrawType::Self) getManager()->addTimed(this);
    }
    FXUpdateResult updateTime(float dt) override { return untilTheSoundEnds(dt); }
    void withdrawCallback() override {
        ENG_LOG_DEBUG(foleyCGOLogger, "%s: withdraw foley: `%s'", definition->name, current);
        stopSound();
    }
};

// Plays one sound on a being, provided the being accepts the vocalization. The being is told of
// the start before the sound plays and of the end after it stops, with this controller as the key
// for both calls.
class VocalizationFoleyFXController : public AbstractFoleyFXController {
public:
    VocalizationFoleyFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& parent,
                                  const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                                  const std::vector<FoleyPtr>& foleys,
                                  const eng::Handle<VocalizationFoleyCGO>& vocalization)
        : AbstractFoleyFXController(scene, parent, attachment, context, foleys, vocalization),
          vocalization(vocalization) {}

    void deployCallback() override {
        if (skippedByProbability()) {
            setTimeToLive(0.0f);
            return;
        }
        // A node of another kind gives null here, and the effect then stays silent instead of
        // failing.
        BeingNode* being = dynamic_cast<BeingNode*>(parent.get());
        if (!being) {
            setTimeToLive(0.0f);
            return;
        }
        // Asked after the probability roll, so a skipped effect does not occupy the being, and
        // before startSound(), so a refused one neither plays nor advances the definition.
        if (!being->startVocalization(vocalization->name, eng::Handle<FXController>(this),
                                      vocalization->overrideType, vocalization->timeout)) {
            ENG_LOG_DEBUG(foleyCGOLogger, "%s: skipping foley due to vocalization active", vocalization->name);
            setTimeToLive(0.0f);
            return;
        }
        startSound(definition->getCurrentIndex());
        // Unlike the simple kind, this is timed whatever the withdraw type, because the being must
        // be released through withdrawCallback() once the sound ends.
        getManager()->addTimed(this);
    }
    FXUpdateResult updateTime(float dt) override { return untilTheSoundEnds(dt); }
    void withdrawCallback() override {
        ENG_LOG_DEBUG(foleyCGOLogger, "%s: withdraw foley: `%s'", definition->name, current);
        // A current sound proves that startVocalization() succeeded, so a skipped or refused
        // deploy does not end a vocalization it never began. The test has to come before
        // stopSound(), which clears the handle.
        if (!current) return;
        stopSound();
        if (BeingNode* being = dynamic_cast<BeingNode*>(parent.get()))
            being->endVocalization(eng::Handle<FXController>(this));
    }

private:
    eng::Handle<VocalizationFoleyCGO> vocalization;
};

// Keeps sound going in one of two ways. Without "sequence" the audio loops a single sound itself;
// with it, each sound plays once and updateTime() starts the next. The position in the list
// belongs to this controller, so others with the same definition do not disturb its order.
class LoopingFoleyFXController : public AbstractFoleyFXController {
public:
    LoopingFoleyFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& parent,
                             const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                             const std::vector<FoleyPtr>& foleys, const eng::Handle<LoopingFoleyCGO>& looping)
        : AbstractFoleyFXController(scene, parent, attachment, context, foleys, looping), looping(looping),
          firstIndex(looping->firstSourceRandom ? FXRandom::index(static_cast<uint32_t>(foleys.size())) : 0),
          ownIndex(firstIndex) {}

    void deployCallback() override {
        // Uses the controller's own index, not the definition's, and makes no probability roll.
        // startSound() still advances the shared index.
        startSound(ownIndex);
        // Without "sequence" the sound was configured to loop, so there is no end to watch for.
        if (looping->sequence) getManager()->addTimed(this);
    }
    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result = FXUpdateResult::Keep;
        if (timeToLiveEnded(dt, result)) return result;
        if (!looping->sequence || (current && current->isPlaying())) return FXUpdateResult::Keep;
        // The sounds follow one another: the next one starts where the last one ended.
        ownIndex = (ownIndex + 1) % static_cast<int32_t>(foleys.size());
        // Goes straight from one sound to the next without passing through null, so the listener
        // registered by startSound() stays in place and follows the new sound.
        current = foleys[static_cast<size_t>(ownIndex)];
        current->play();
        definition->advance();
        return FXUpdateResult::Keep;
    }
    void withdrawCallback() override {
        ENG_LOG_DEBUG(foleyCGOLogger, "%s: withdraw foley: `%s'", definition->name, current);
        stopSound();
    }

private:
    eng::Handle<LoopingFoleyCGO> looping;
    // Must stay declared before ownIndex, which is initialized from it; members are initialized in
    // declaration order, not in the order of the constructor's list.
    int32_t firstIndex;
    int32_t ownIndex;
};

// Plays, waits "replayPeriod" after the end, plays the next, until withdrawn. It listens to the
// node from deploy to withdraw, also while it waits, so that each sound starts where the node is.
class RepeatingFoleyFXController : public AbstractFoleyFXController {
public:
    RepeatingFoleyFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& parent,
                               const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                               const std::vector<FoleyPtr>& foleys, const eng::Handle<RepeatingFoleyCGO>& repeating)
        : AbstractFoleyFXController(scene, parent, attachment, context, foleys, repeating), repeating(repeating),
          lastPosition(0.0f), countdown(0.0f), listening(false) {}

    void transformUpdated(const eng::EngTransform& transform) override {
        // Stored even when no sound exists, because playNext() needs the place that the node
        // reached during the pause.
        lastPosition = transform.translation;
        if (current) current->setPosition(lastPosition);
    }
    void deployCallback() override {
        // Comes before playNext() so that a transform reported on registration is already in
        // lastPosition when the first sound starts.
        attachment.addTransformListener(parent, context, eng::Handle<eng::TransformListener>(this));
        listening = true;
        playNext();
        getManager()->addTimed(this);
    }
    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result = FXUpdateResult::Keep;
        if (timeToLiveEnded(dt, result)) return result;
        if (current) {
            // A finished sound is dropped here and the pause begins. The return below means that
            // the countdown first falls on the next update.
            if (!current->isPlaying()) scheduleReplay();
            return FXUpdateResult::Keep;
        }
        // Only a pause that runs out starts the next sound: with a replay period of 0 there is
        // none, and the FX stays deployed in silence after its one sound.
        if (countdown > 0.0f) {
            countdown -= dt;
            // With a replay period of 2 and updates of 0.5 s, the fourth update of the pause
            // starts the next sound. playNext() refills the countdown, whether it plays or skips,
            // so the check below does not take this controller off the timed list.
            if (countdown <= 0.0f) playNext();
        }
        // Nothing left to wait for and no time to live: off the timed list, still deployed.
        if (countdown <= 0.0f && getTimeToLive() <= 0.0f) return FXUpdateResult::Stop;
        return FXUpdateResult::Keep;
    }
    void withdrawCallback() override {
        // A separate flag is needed because current is null during a pause while the listener is
        // still registered; stopSound() would return early and leave it there.
        if (listening) {
            attachment.removeTransformListener(parent, context, eng::Handle<eng::TransformListener>(this));
            listening = false;
        }
        if (current) {
            current->stop();
            current = nullptr;
        }
    }
    void destroyCallback() override {
        // Withdrawing already clears the handle, so this stops a sound only when the controller is
        // destroyed without a withdraw before it.
        if (current) {
            current->stop();
            current = nullptr;
        }
    }

private:
    void playNext() {
        // Rolled for each repetition, not once per deploy. With a probability of 0.5 and a replay
        // period of 3, a failed roll costs another 3 s of silence before the next roll, and the
        // definition's index does not move.
        if (repeating->probability < 1.0f) {
            const float roll = FXRandom::unit32();
            if (roll > repeating->probability) {
                ENG_LOG_DEBUG(foleyCGOLogger, "skipping foley due to probability=%.2f roll=%.2f", repeating->probability, roll);
                scheduleReplay();
                return;
            }
        }
        // Set while the sound is only starting, because updateTime() tests the countdown right
        // after this call and reads 0 or less as nothing left to wait for. scheduleReplay() sets
        // it again when the sound ends, so the playing time does not shorten the pause.
        countdown = repeating->replayPeriod;
        current = foleys.at(static_cast<size_t>(repeating->getCurrentIndex()));
        repeating->advance();
        ENG_LOG_DEBUG(foleyCGOLogger, "triggering foley: `%s'", current);
        current->setPosition(lastPosition);
        current->play();
    }
    void scheduleReplay() {
        // Returns before touching current or the countdown, so no new pause starts for an effect
        // that is no longer deployed.
        if (!isDeployed()) {
            ENG_LOG_DEBUG(foleyCGOLogger, "not scheduling play because the FX is no longer deployed");
            return;
        }
        ENG_LOG_DEBUG(foleyCGOLogger, "scheduling replay in %.2fs", repeating->replayPeriod);
        // Null is what tells updateTime() to count the pause instead of watching a sound.
        current = nullptr;
        countdown = repeating->replayPeriod;
    }

    eng::Handle<RepeatingFoleyCGO> repeating;
    glm::vec3 lastPosition;
    float countdown;
    bool listening;
};

// Gives the list reader the plain function form that the field table takes for "source".
void readStringList(LuaInputCapsule& capsule, const char* key, std::vector<std::string>& out) {
    capsule.readStringList(key, out);
}

const FXFieldTable<FoleyCGO>& foleyFields() {
    // Built on the first call and shared by every definition. The subclasses read their extra
    // fields from tables of their own, after FoleyCGO::read().
    static const FXFieldTable<FoleyCGO> table = FXFieldTable<FoleyCGO>()
                                                    .add("source", &FoleyCGO::sources, readStringList)
                                                    .add("gain", &FoleyCGO::gain)
                                                    .add("maxDistance", &FoleyCGO::maxDistance)
                                                    .add("referenceDistance", &FoleyCGO::referenceDistance)
                                                    .add("priority", &FoleyCGO::priority)
                                                    .add("probability", &FoleyCGO::probability)
                                                    .add("firstSourceRandom", &FoleyCGO::firstSourceRandom)
                                                    .add("sequence", &FoleyCGO::sequence)
                                                    .add("memory", &FoleyCGO::memory);
    return table;
}

const FXFieldTable<RepeatingFoleyCGO>& repeatingFields() {
    static const FXFieldTable<RepeatingFoleyCGO> table =
        FXFieldTable<RepeatingFoleyCGO>().add("replayPeriod", &RepeatingFoleyCGO::replayPeriod);
    return table;
}

const FXFieldTable<VocalizationFoleyCGO>& vocalizationFields() {
    static const FXFieldTable<VocalizationFoleyCGO> table = FXFieldTable<VocalizationFoleyCGO>()
                                                                .add("overrideType", &VocalizationFoleyCGO::overrideType)
                                                                .add("timeout", &VocalizationFoleyCGO::timeout);
    return table;
}

} // namespace

void FoleyCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    foleyFields().read(capsule, *this);
}

void FoleyCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    // Without a bucket no configs are made, and a later build then fails in makeFoleys() if there
    // are still none.
    if (!bucket) return;
    // Stays null when the manager or the audio service is missing. No duration can be looked up
    // then, so each source is streamed.
    eng::Handle<AudioMetaDB> meta;
    if (ResourceManager* resources = bucket->getManager())
        if (const eng::Handle<AudioManager>& audio = resources->getServices().audioManager)
            meta = audio->getAudioMetaDB();
    const int32_t foleyType = static_cast<int32_t>(GameContract::FOLEY);
    for (const std::string& source : sources) {
        // Only a sound known to be short is decoded whole; whatever is unknown streams.
        bool inMemory = false;
        const eng::Handle<eng::ResourceSource> resource = ResourceLocation::Foley.open(source);
        AudioMetaData data;
        // Needs all of this: a resource that opens, a metadata entry, "memory" switched on and a
        // duration below the limit. A sound exactly as long as the limit streams.
        if (resource && meta && meta->find(resource, data)) inMemory = memory && data.duration < MEMORY_LIMIT_SECONDS;
        ENG_LOG_DEBUG(foleyCGOLogger, inMemory ? "%s: load data" : "%s: load streaming", source);
        eng::Handle<FoleyConfig> config;
        if (inMemory) {
            if (const eng::Handle<AudioData> decoded = bucket->requestAudioData(source, foleyType))
                config = createFoleyConfig(decoded);
        } else if (const eng::Handle<AudioStreamFactory> stream = bucket->requestAudioStream(source, foleyType)) {
            config = createFoleyConfig(stream);
        }
        // One missing sound is left out and the others still load; the definition becomes unusable
        // only when none remains, which makeFoleys() reports.
        if (!config) {
            ENG_LOG_WARN(foleyCGOLogger, "cannot locate foley `%s'", source);
            continue;
        }
        // The result of the chain is assigned back, so the code relies on what the setters return
        // and not on their changing the config in place.
        config = config->setGain(gain)
                     ->setMaxDistance(maxDistance)
                     ->setReferenceDistance(referenceDistance)
                     ->setPriority(priority);
        // configure() runs last, so a subclass sees the common settings already applied; the
        // looping kind uses it to choose whether the audio repeats.
        configs.push_back(configure(config));
    }
}

void FoleyCGO::advance() {
    const int32_t n = static_cast<int32_t>(configs.size());
    // With one sound or none there is nothing to move to, and the return also keeps the modulo
    // below from dividing by 0.
    if (n < 2) return;
    int32_t step = 1;
    // The step lies between 1 and n - 1, so a random choice never repeats the sound just played.
    // With n = 4, index 3 and a random 1, the step is 2 and the new index (3 + 2) % 4 = 1. Two
    // sounds simply alternate.
    if (!sequence && n >= 3) step += static_cast<int32_t>(FXRandom::index(static_cast<uint32_t>(n - 1)));
    currentIndex = (currentIndex + step) % n;
}

std::vector<eng::Handle<Foley> > FoleyCGO::makeFoleys(const eng::Handle<LevelScene>& levelScene) {
    std::vector<FoleyPtr> foleys;
    // The level's audio is looked up only when there is something to load, so an empty definition
    // ends in the build failure below.
    if (!configs.empty()) {
        AudioManager& audio = levelAudio(levelScene);
        for (const auto& config : configs)
            if (FoleyPtr foley = audio.load(config)) foleys.push_back(foley);
    }
    if (foleys.empty()) throw BuilderFailure(__FILE__, __LINE__, name + ": no foleys to play");
    // The value -1 marks a definition that has not been built from yet. Only the first successful
    // build picks the starting sound; later ones continue from wherever advance() has left the
    // shared index.
    if (firstIndex == -1) {
        firstIndex = firstSourceRandom ? static_cast<int32_t>(FXRandom::index(static_cast<uint32_t>(foleys.size()))) : 0;
        currentIndex = firstIndex;
    }
    return foleys;
}

eng::Handle<FXController> SimpleFoleyCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                    const eng::Handle<SceneSpatial>& node,
                                                    const AttachmentType& attachment,
                                                    const eng::Handle<FXContext>& context) {
    // Runs before the controller is created, so a definition without playable sounds throws and no
    // controller is made.
    const std::vector<FoleyPtr> foleys = makeFoleys(levelScene);
    return eng::Handle<FXController>(
        new SimpleFoleyFXController(levelScene, node, attachment, context, foleys, FoleyCGOPtr(this)));
}

// A loop has no end of its own that could withdraw it, so the default leaves that to the outside.
LoopingFoleyCGO::LoopingFoleyCGO() { withdrawType = WithdrawType::external(); }

eng::Handle<FoleyConfig> LoopingFoleyCGO::configure(const eng::Handle<FoleyConfig>& config) {
    // A sequence must not loop its sounds: updateTime() waits for each to stop playing before it
    // starts the next, and a looping sound would hold it at the first.
    return config->setLooping(!sequence);
}

eng::Handle<FXController> LoopingFoleyCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<SceneSpatial>& node,
                                                     const AttachmentType& attachment,
                                                     const eng::Handle<FXContext>& context) {
    const std::vector<FoleyPtr> foleys = makeFoleys(levelScene);
    return eng::Handle<FXController>(new LoopingFoleyFXController(levelScene, node, attachment, context, foleys,
                                                                  eng::Handle<LoopingFoleyCGO>(this)));
}

// The end of one sound only starts a pause here, so it cannot serve as the signal to withdraw.
RepeatingFoleyCGO::RepeatingFoleyCGO() { withdrawType = WithdrawType::external(); }

void RepeatingFoleyCGO::read(LuaInputCapsule& capsule) {
    FoleyCGO::read(capsule);
    repeatingFields().read(capsule, *this);
}

eng::Handle<FXController> RepeatingFoleyCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                       const eng::Handle<SceneSpatial>& node,
                                                       const AttachmentType& attachment,
                                                       const eng::Handle<FXContext>& context) {
    const std::vector<FoleyPtr> foleys = makeFoleys(levelScene);
    return eng::Handle<FXController>(new RepeatingFoleyFXController(levelScene, node, attachment, context, foleys,
                                                                    eng::Handle<RepeatingFoleyCGO>(this)));
}

// The extra fields set the terms on which the being is asked in startVocalization(); they do not
// change the sound.
void VocalizationFoleyCGO::read(LuaInputCapsule& capsule) {
    FoleyCGO::read(capsule);
    vocalizationFields().read(capsule, *this);
}

eng::Handle<FXController> VocalizationFoleyCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                          const eng::Handle<SceneSpatial>& node,
                                                          const AttachmentType& attachment,
                                                          const eng::Handle<FXContext>& context) {
    const std::vector<FoleyPtr> foleys = makeFoleys(levelScene);
    // The kind of node is not checked here. A node that is not a being still gets a controller,
    // which finds this out on deploy and plays nothing.
    return eng::Handle<FXController>(new VocalizationFoleyFXController(levelScene, node, attachment, context, foleys,
                                                                       eng::Handle<VocalizationFoleyCGO>(this)));
}

} // namespace GameClient
