/*
 * Reads a picture story from Lua: the story's list read runs the page read for each entry, and the
 * sounds go through the Lua state's asset reader. Both constructors mark their sound as unknown
 * before anything is read, so a missing sound can be told from a real one.
 */
#include "cgo/NarrativeCGO.h"

#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger narrativeCGOLogger("com.corvane.client.cgo.NarrativeCGO", __FILE__);

CGOFactory<NarrativeCGO> narrativeCGOFactory("cgo/narrative");

const GameContract::AssetType UNKNOWN_ASSET = static_cast<GameContract::AssetType>(8);

// The image's "baseName"; an image that is no table reads as an empty one.
class NarrativeImage : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override { capsule.readString("baseName", baseName); }
    std::string baseName;
};

} // namespace

NarrativePage::NarrativePage() { sound.type = UNKNOWN_ASSET; }

void NarrativePage::read(LuaInputCapsule& capsule) {
    capsule.getState().getAssetId("sound", sound);
    // The image name sits one table deeper, so a temporary reader takes it out and only the string
    // is kept.
    NarrativeImage picture;
    capsule.readNested("image", picture);
    image = picture.baseName;
    capsule.readFloat("fadeIn", fadeIn, 0.0f);
    capsule.readFloat("fadeOut", fadeOut, 0.0f);
    capsule.readInt("pageNumber", pageNumber, 0);
}

NarrativeCGO::NarrativeCGO() { backgroundSound.type = UNKNOWN_ASSET; }

void NarrativeCGO::read(LuaInputCapsule& capsule) {
    capsule.readList("pages", pages);
    capsule.getState().getAssetId("backgroundSound", backgroundSound);
    capsule.readFloat("backgroundSoundGain", backgroundSoundGain, 1.0f);
}

} // namespace GameClient
