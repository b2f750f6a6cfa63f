// The client's hold of one feedback that the level server reported: damage that an attack turned
// back onto an entity. The damage display reads its amount through its FX context.
#ifndef GAMECLIENT_CONTRACT_FEEDBACKRESULTI_H
#define GAMECLIENT_CONTRACT_FEEDBACKRESULTI_H

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

class FeedbackResultI : public virtual EngObject {
public:
    // The damage fed back.
    int32_t damage = 0;
};
typedef eng::Handle<FeedbackResultI> FeedbackResultIPtr;

} // namespace GameClient

#endif
