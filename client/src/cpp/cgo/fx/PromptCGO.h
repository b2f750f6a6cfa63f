// "cgo/fx/prompt": tells the players that an encounter has begun and what it asks of them (hurry,
// run for it, survive). A large picture shows in the upper part of the screen for two seconds with
// a sound; a prompt with a duration then counts the time left down in the HUD's task tracker until
// it has passed. The prompt ends by itself after max(duration, 2) seconds.
#ifndef GAMECLIENT_CGO_FX_PROMPTCGO_H
#define GAMECLIENT_CGO_FX_PROMPTCGO_H

#include "audio/Sound.h"
#include "cgo/FXCGO.h"

#include <eng/Node>

#include <cstdint>
#include <string>

namespace GameClient {

class PromptCGO : public FXCGO {
public:
    enum PromptType : int32_t { Hurry = 0, Run = 1, Survive = 2 };

    // The FX fields, "duration" (a time value) and "promptType" (an unknown name throws
    // eng::IllegalArgumentException). A "withdrawType" has no effect: a prompt always ends on its
    // own time.
    void read(LuaInputCapsule& capsule) override;
    // Makes sure the pictures and sounds of the prompts are requested (the client's preload
    // normally has done it).
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    // Builds the prompt node (its picture "PromptSplash" sized from the screen) and loads the
    // sound; a sound that cannot be loaded is logged and the prompt shows without it.
    void finishLoading(GameWindow* window) override;

    // Requests the three pictures and sounds once per process; the picture names are empty until
    // it has run.
    static void preload(ResourceLoaderBucket* bucket);
    // "prompts/fx.encounter.hurry.1024.png" and so on, by prompt type.
    static const std::string& pictureName(int32_t type);
    // "fx.audio.foley.special.hurry.01.ogg" and so on.
    static const char* soundName(int32_t type);
    // "Hurry", "Run", "Survive"; another value throws eng::IllegalArgumentException.
    static std::string typeName(int32_t type);

    float duration = 0.0f;
    PromptType promptType = Survive;
    // Filled by finishLoading.
    eng::Handle<eng::Node> promptNode;
    bool countDown = false;
    eng::Handle<Sound> sound;

protected:
    // A controller on its own copy of the prompt node, so that prompts of one definition never
    // share a picture.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<PromptCGO> PromptCGOPtr;

// The task tracker's count-down text of the seconds left: "M:SS", each part truncated.
std::string promptCountDownText(float remaining);

} // namespace GameClient

#endif
