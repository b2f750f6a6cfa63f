// The operations of the server's callbacks that the server_callbacks fuzz target calls, in the
// order of its selector byte: the level callback ('l'), the lobby observer ('v') and the session
// callback ('s'), each in the order of its Slice interface. The seed maker writes its seeds in the
// same order.
//
// Left out are the operations that hand what they carry straight to the session's own requests
// without reading it (the session callback's joinLobbyByToken, joinLobbyById, groupEnterLobby and
// loggedOut, the lobby observer's launched): they need a logged-in session. Two of them carry a
// proxy, which Ice's own reader decodes: it reserves room for the number of endpoints the sender
// announces before it reads one, up to 17 GB of address space that the allocator hands out
// untouched and that is freed as soon as the bytes run out (the call then fails with
// UnmarshalOutOfBoundsException), but that a sanitizer counts as an allocation far above its
// limit. That reader is the library's.
#ifndef GAMECLIENT_CONTRACT_FUZZ_CALLBACKOPERATIONS_H
#define GAMECLIENT_CONTRACT_FUZZ_CALLBACKOPERATIONS_H

#include <cstddef>

namespace contractfuzz {

struct CallbackOperation {
    char servant;
    const char* name;
};

const CallbackOperation kCallbackOperations[] = {
    {'l', "message"},
    {'l', "updateHealth"},
    {'l', "updateEnergy"},
    {'l', "updateModeAbilityState"},
    {'l', "givePowerup"},
    {'l', "moveFailed"},
    {'l', "moveTo"},
    {'l', "updateCurrency"},
    {'l', "achievementCompleted"},
    {'l', "achievementFailed"},
    {'l', "achievementUpdated"},
    {'l', "goalState"},
    {'l', "usePowerupResponse"},
    {'l', "applyEnergyPowerup"},
    {'l', "resurrect"},
    {'l', "exitLevel"},
    {'l', "checkpoint"},
    {'l', "swapPending"},
    {'l', "airlockPending"},
    {'l', "airlockCanceled"},
    {'l', "resetAbilityCooldown"},
    {'l', "addLives"},
    {'l', "addCoins"},
    {'v', "initialize"},
    {'v', "initTimer"},
    {'v', "add"},
    {'v', "infoChanged"},
    {'v', "remove"},
    {'v', "message"},
    {'v', "voip"},
    {'v', "destroyed"},
    {'s', "lobbyInvite"},
    {'s', "removeLobbyInvite"},
    {'s', "moveToLobby"},
    {'s', "endLevel"},
    {'s', "groupInvite"},
    {'s', "removeGroupInvite"},
    {'s', "groupInit"},
    {'s', "groupMessage"},
    {'s', "groupAdd"},
    {'s', "groupRemove"},
    {'s', "groupDestroyed"},
    {'s', "groupSelectLevel"},
    {'s', "groupSetPublic"},
    {'s', "groupSetHardcore"},
    {'s', "groupVoip"},
    {'s', "friendRequest"},
    {'s', "friendAdded"},
    {'s', "globalChat"},
    {'s', "friendChat"},
    {'s', "synchronize"},
};
const std::size_t kCallbackOperationCount = sizeof(kCallbackOperations) / sizeof(kCallbackOperations[0]);

} // namespace contractfuzz

#endif
