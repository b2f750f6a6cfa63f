// The client's hold of one hit that the level server reported: how much damage it dealt and
// whether it killed its target. The damage display reads these through its FX context.
#ifndef GAMECLIENT_CONTRACT_HITRESULTI_H
#define GAMECLIENT_CONTRACT_HITRESULTI_H

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

class HitResultI : public virtual EngObject {
public:
    // The damage dealt.
    int32_t damage = 0;
    // The hit killed its target (false when the server left it out).
    bool died = false;
};
typedef eng::Handle<HitResultI> HitResultIPtr;

} // namespace GameClient

#endif
