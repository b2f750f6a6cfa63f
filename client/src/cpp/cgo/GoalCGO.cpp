/*
 * Reads a goal definition and shows its popups. GoalCGO::read takes the achievement keys first,
 * then the goal's texts, flags and nested conditions. The three show methods differ in the popup
 * kind and text they pass to showPopup, so a change to how popups appear belongs there and not in
 * each of them.
 */
#include "cgo/GoalCGO.h"

// The scene headers hold handles of each other's classes: the complete types go with them.
#include "cgo/AbstractModelCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"

#include "fx/FXContext.h"
#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger goalCGOLogger("com.corvane.client.cgo.GoalCGO", __FILE__);

CGOFactory<GoalCGO> goalCGOFactory("cgo/goal");

} // namespace

// A missing quantity reads as 0, as does a missing time below.
void GoalTypeGoldCollected::read(LuaInputCapsule& capsule) { capsule.readInt("quantity", quantity, 0); }

void GoalTypeCompletionTime::read(LuaInputCapsule& capsule) { capsule.readInt("time", time, 0); }

// Each condition has a nested table of its own, so a new kind of condition needs a type with a
// read method and a line here.
void GoalCollection::read(LuaInputCapsule& capsule) {
    capsule.readNested("goldCollected", goldCollected);
    capsule.readNested("completionTime", completionTime);
}

// read passes no fallback for these two texts, so their starting values are set here.
GoalCGO::GoalCGO() : outputDescriptor("%s count"), trackDisplay("REPLACE") {}

void GoalCGO::read(LuaInputCapsule& capsule) {
    AchievementCGO::read(capsule);
    capsule.readString("outputDescriptor", outputDescriptor);
    capsule.readBool("hidden", hidden);
    capsule.readBool("displayAtEnd", displayAtEnd);
    capsule.readNested("conditions", conditions);
    capsule.readString("failText", failText);
    capsule.readString("presentationText", presentationText);
    capsule.readString("updateText", updateText);
    capsule.readBool("track", track);
    capsule.readString("trackDisplay", trackDisplay);
    capsule.readString("trackInitialValue", trackInitialValue);
    capsule.readString("rewardIconName", rewardIconName);
}

void GoalCGO::showPresentation(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context) {
    // Passes an empty message context, as showFailed does.
    showPopup(levelScene, context, PopupChallenge, presentationText, eng::Handle<FXContext>());
}

void GoalCGO::showProgress(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context,
                           const eng::Handle<FXContext>& messageContext) {
    // Progress is the case where the caller supplies a message context, which goes to showPopup
    // beside updateText.
    showPopup(levelScene, context, PopupProgress, updateText, messageContext);
}

void GoalCGO::showFailed(const eng::Handle<LevelScene>& levelScene, const eng::Handle<FXContext>& context) {
    showPopup(levelScene, context, PopupFail, failText, eng::Handle<FXContext>());
}

} // namespace GameClient
