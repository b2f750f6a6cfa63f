// What a controller's per-frame update asks of the manager.
#ifndef GAMECLIENT_FX_FXUPDATERESULT_H
#define GAMECLIENT_FX_FXUPDATERESULT_H

#include <cstdint>

namespace GameClient {

enum class FXUpdateResult : int32_t {
    Keep = 0,     // stay on the timed list
    Stop = 1,     // leave the timed list, nothing else
    Withdraw = 2, // the manager withdraws the controller immediately
    Destroy = 3   // the manager destroys it
};

} // namespace GameClient

#endif
