// "cgo/fx/rageFull": a plain node FX shown only on beings; it lasts 1.0 s unless its definition
// gives another withdraw type.
#ifndef GAMECLIENT_CGO_FX_RAGEFULLCGO_H
#define GAMECLIENT_CGO_FX_RAGEFULLCGO_H

#include "cgo/FXNodeCGO.h"

namespace GameClient {

class RageFullCGO : public FXNodeCGO {
public:
    // Withdraw type Time of 1.0 s.
    RageFullCGO();

protected:
    // Null unless the parent is a being node.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<RageFullCGO> RageFullCGOPtr;

} // namespace GameClient

#endif
