// A picture story ("cgo/narrative"): pages of an image and a sound with fade times, over an
// optional background sound. The menus play "narrative.gameIntro" as the game's introduction; a
// level may name one to play at its end.
#ifndef GAMECLIENT_CGO_NARRATIVECGO_H
#define GAMECLIENT_CGO_NARRATIVECGO_H

#include "cgo/CGO.h"

#include <GameContract/Asset.h>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class NarrativePage : public LuaReadable {
public:
    NarrativePage();
    // "sound", "image" ({ baseName = ... }), "fadeIn", "fadeOut", "pageNumber".
    void read(LuaInputCapsule& capsule) override;

    GameContract::AssetId sound;
    std::string image;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    // Kept as read; the pages keep the order of the list.
    int32_t pageNumber = 0;
};

class NarrativeCGO : public CGO {
public:
    NarrativeCGO();
    // "pages" (entries "1" to n), "backgroundSound", "backgroundSoundGain" (1.0).
    void read(LuaInputCapsule& capsule) override;

    std::vector<NarrativePage> pages;
    GameContract::AssetId backgroundSound;
    float backgroundSoundGain = 1.0f;
};
typedef eng::Handle<NarrativeCGO> NarrativeCGOPtr;

} // namespace GameClient

#endif
