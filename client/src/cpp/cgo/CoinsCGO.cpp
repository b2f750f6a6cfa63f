/*
 * Reads a coin pack from its Lua table: amount, price and store id.
 */
#include "cgo/CoinsCGO.h"

#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger coinsCGOLogger("com.corvane.client.cgo.CoinsCGO", __FILE__);

CGOFactory<CoinsCGO> coinsCGOFactory("cgo/coins");

} // namespace

void CoinsCGO::read(LuaInputCapsule& capsule) {
    // The fallbacks 1 and 0 repeat the header's initial values.
    capsule.readInt("coins", coins, 1);
    capsule.readFloat("price", price, 0.0f);
    capsule.readString("storeId", storeId);
}

} // namespace GameClient
