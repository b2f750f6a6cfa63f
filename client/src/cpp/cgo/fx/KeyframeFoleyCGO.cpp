/*
 * Plays positional sounds when an animation keyframe is reached. Reading fills a table of entries
 * by keyframe name, loading turns their source names into audio configurations, and each build
 * turns the configurations into a table of sounds for a new controller. That order matters,
 * because a build uses only the configurations that loading stored. The controller then looks up
 * the reported keyframe name and plays one match.
 */
#include "cgo/fx/KeyframeFoleyCGO.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "lua/LuaReadable.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/LevelSound.h"
#include "fx/AbstractKeyframeTriggeredFXController.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/SceneSpatial.h"

#include <eng/EngTransform>
#include <eng/Logger>

#include <GameContract/Asset.h>

namespace GameClient {

namespace {

eng::Logger keyframeFoleyCGOLogger("com.corvane.client.cgo.fx.KeyframeFoleyCGO", __FILE__);

CGOFactory<KeyframeFoleyCGO> keyframeFoleyCGOFactory("cgo/fx/keyframeFoley");

// A multimap, because one keyframe name can hold several sounds, from one entry or from several
// entries with the same name.
typedef std::multimap<std::string, eng::Handle<Foley> > FoleyTable;

// Plays one of a keyframe's sounds, at random, where the attachment is when the keyframe comes;
// the sound stays there.
class KeyframeFoleyCGOController : public AbstractKeyframeTriggeredFXController {
public:
    // The base is initialised before the members, so the name is taken from the definition
    // parameter. The sound table is copied into the controller.
    KeyframeFoleyCGOController(const KeyframeFoleyCGOPtr& definition, const FoleyTable& foleys,
                               const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment)
        : AbstractKeyframeTriggeredFXController(node, definition->name), definition(definition),
          attachment(attachment), foleys(foleys) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // Only the keyframe name decides. The kind of source and the animation state are ignored, so
    // equal names in different states trigger the same sounds.
    void keyframeReached(int sourceKind, const std::string& stateName, const std::string& keyframe) override {
        (void)sourceKind;
        (void)stateName;
        const auto range = foleys.equal_range(keyframe);
        const size_t n = static_cast<size_t>(std::distance(range.first, range.second));
        // A keyframe without sounds ends here, before an index is drawn from an empty range.
        if (n == 0) return;
        auto chosen = range.first;
        // The index has to stay below n, or the iterator would leave this keyframe's range. With
        // two sounds under "step", index 0 picks the first and index 1 the second. No earlier pick
        // is remembered, so a sound can repeat.
        std::advance(chosen, FXRandom::index(static_cast<uint32_t>(n)));
        eng::EngTransform transform;
        // The transform is read at each keyframe, so a moving node gives each sound its current
        // place. Without a node, the translation of the default-constructed transform is used.
        if (m_node) m_node->getAttachmentTransform(attachment, transform);
        // The position is set before play, so the sound does not start at the place of its
        // previous use.
        chosen->second->setPosition(transform.translation);
        chosen->second->play();
    }

private:
    KeyframeFoleyCGOPtr definition;
    AttachmentType attachment;
    FoleyTable foleys;
};

} // namespace

void KeyframeFoleyEntry::read(LuaInputCapsule& capsule) {
    capsule.readStringList("source", sources);
    // The current value is passed as the default, so an absent field keeps what the entry already
    // holds.
    capsule.readFloat("gain", gain, gain);
    capsule.readFloat("referenceDistance", referenceDistance, referenceDistance);
    capsule.readFloat("maxDistance", maxDistance, maxDistance);
    capsule.readInt("priority", priority, priority);
}

void KeyframeFoleyCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readMultimap("keyframes", keyframes, [&capsule](const char* field, KeyframeFoleyEntry& entry) {
        // A value that is no table is an entry with every default and no sound.
        const LuaValue* value = capsule.getState().find(field);
        if (value && value->kind == LuaValue::Table) capsule.readNested(field, entry);
    });
}

void KeyframeFoleyCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    // Without a bucket no configurations are made, and a later build gives a controller that stays
    // silent.
    if (!bucket) return;
    const int32_t foleyType = static_cast<int32_t>(GameContract::FOLEY);
    for (auto& keyframe : keyframes) {
        // Taken by reference, so that the configurations end up in the stored entry, where
        // buildImpl finds them.
        KeyframeFoleyEntry& entry = keyframe.second;
        for (const std::string& source : entry.sources) {
            const eng::Handle<AudioStreamFactory> stream = bucket->requestAudioStream(source, foleyType);
            if (!stream) {
                ENG_LOG_WARN(keyframeFoleyCGOLogger, "cannot locate foley `%s'", source);
                // One sound that cannot be found does not stop the remaining sources of the entry.
                continue;
            }
            // Each setter answers the configuration; an empty answer throws NullHandleException.
            entry.configs.push_back(createFoleyConfig(stream)
                                        ->setGain(entry.gain)
                                        ->setMaxDistance(entry.maxDistance)
                                        ->setReferenceDistance(entry.referenceDistance)
                                        ->setPriority(entry.priority));
        }
    }
}

eng::Handle<FXController> KeyframeFoleyCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<SceneSpatial>& node,
                                                      const AttachmentType& attachment,
                                                      const eng::Handle<FXContext>& context) {
    (void)context;
    FoleyTable foleys;
    bool any = false;
    for (const auto& keyframe : keyframes) any = any || !keyframe.second.configs.empty();
    // The level's audio manager is asked for only when there is something to load, so a definition
    // without sounds can be built without it. A configuration for which the manager gives no sound
    // is left out of the table.
    if (any) {
        AudioManager& audio = levelAudio(levelScene);
        for (const auto& keyframe : keyframes)
            for (const auto& config : keyframe.second.configs)
                if (eng::Handle<Foley> foley = audio.load(config)) foleys.insert(std::make_pair(keyframe.first, foley));
    }
    return eng::Handle<FXController>(
        new KeyframeFoleyCGOController(KeyframeFoleyCGOPtr(this), foleys, node, attachment));
}

} // namespace GameClient
