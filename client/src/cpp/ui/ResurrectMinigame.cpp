#include "ui/ResurrectMinigame.h"

#include "client/PlayerControl.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/MainCharacterNode.h"

namespace GameClient {

ResurrectICS::ResurrectICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& reviver,
                           const eng::Handle<CharacterNode>& target)
    : owner(owner), reviver(reviver), target(target) {}

ResurrectICS::~ResurrectICS() {}

bool ResurrectICS::update(float seconds) {
    const bool reviverAlive = reviver && reviver->isAlive();
    const bool targetDown = target && !target->isAlive();
    if (!done && percent < 1.0f && targetDown && reviverAlive) {
        elapsed += seconds;
        percent = elapsed * FILL_RATE;
        return true;
    }
    if (owner) {
        if (percent >= 1.0f && reviverAlive && targetDown) owner->finishResurrection();
        else owner->abortResurrection();
    }
    result = 0;
    return false;
}

} // namespace GameClient
