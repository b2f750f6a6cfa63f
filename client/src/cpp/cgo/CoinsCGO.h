// A coin pack of the store ("cgo/coins"): how many coins a purchase gives, its price and its id
// in the store.
#ifndef GAMECLIENT_CGO_COINSCGO_H
#define GAMECLIENT_CGO_COINSCGO_H

#include "cgo/CGO.h"

#include <cstdint>
#include <string>

namespace GameClient {

class CoinsCGO : public CGO {
public:
    // "coins" (1), "price" (0), "storeId".
    void read(LuaInputCapsule& capsule) override;

    int32_t coins = 1;
    float price = 0.0f;
    std::string storeId;
};
typedef eng::Handle<CoinsCGO> CoinsCGOPtr;

} // namespace GameClient

#endif
