// The HUD's health panel of the monster the player fights. So far the monster it shows; the bar
// and the boss portrait join with the HUD. Main thread only.
#ifndef GAMECLIENT_UI_TARGETHEALTH_H
#define GAMECLIENT_UI_TARGETHEALTH_H

#include <eng/Handle>

namespace GameClient {

// Held as the engine object: the scene's node headers include the UI manager.
class TargetHealth : public virtual EngObject {
public:
    // The monster node shown; empty hides the panel.
    virtual void setTarget(const eng::Handle<EngObject>& monster) { target = monster; }
    const eng::Handle<EngObject>& getTarget() const { return target; }

private:
    eng::Handle<EngObject> target;
};
typedef eng::Handle<TargetHealth> TargetHealthPtr;

} // namespace GameClient

#endif
