// A goal of a level ("cgo/goal"): an achievement with texts for its presentation, progress and
// failure, flags for the menus and the HUD's goal tracker, and its conditions. The client's goal
// objects show the texts as the server reports the goal; the level definition lists its goals.
#ifndef GAMECLIENT_CGO_GOALCGO_H
#define GAMECLIENT_CGO_GOALCGO_H

#include "cgo/AchievementCGO.h"

#include <cstdint>
#include <string>

namespace GameClient {

// "goldCollected": "quantity" (0).
class GoalTypeGoldCollected : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;
    int32_t quantity = 0;
};

// "completionTime": "time" (0).
class GoalTypeCompletionTime : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;
    int32_t time = 0;
};

// The goal's two conditions; read and kept, the client does nothing further with them.
class GoalCollection : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;
    GoalTypeGoldCollected goldCollected;
    GoalTypeCompletionTime completionTime;
};

class GoalCGO : public AchievementCGO {
public:
    GoalCGO();
    void read(LuaInputCapsule& capsule) override;

    // presentationText (Challenge), never formatted.
    void showPresentation(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context);
    // updateText (Progress), formatted by the message context when one is given.
    void showProgress(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context,
                      const eng::Handle<FXContext>& messageContext);
    // failText (Fail), never formatted.
    void showFailed(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context);

    std::string outputDescriptor;
    bool hidden = false;
    bool displayAtEnd = false;
    GoalCollection conditions;
    std::string failText;
    std::string presentationText;
    std::string updateText;
    bool track = false;
    std::string trackDisplay;
    std::string trackInitialValue;
    std::string rewardIconName;
};
typedef eng::Handle<GoalCGO> GoalCGOPtr;

} // namespace GameClient

#endif
