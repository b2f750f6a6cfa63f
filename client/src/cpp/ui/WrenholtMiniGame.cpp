/*
 * Keeps an FX running on the character from construction until an update finds done set.
 */
#include "ui/WrenholtMiniGame.h"

#include "scene/node/MainCharacterNode.h"

namespace GameClient {

namespace {
const char* const wrenholtFXKey = "minigame";
} // namespace

WrenholtICS::WrenholtICS(float range, PlayerControl* owner, const eng::Handle<MainCharacterNode>& character)
    : owner(owner), character(character), range(range) {
    (*character).beginFX(wrenholtFXKey);
}

bool WrenholtICS::update(float) {
    // Every call after done is set reaches endFX, so updates should stop at the first false.
    if (!done) return true;
    (*character).endFX(wrenholtFXKey);
    return false;
}

} // namespace GameClient
