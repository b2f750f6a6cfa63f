// A HUD arrow that points the player at a point of the level (image "interact.arrow", asset
// "everyoneiswaitingonyou"). It joins the level's UI manager's update list when it is made and
// leaves it with remove. Main thread.
#ifndef GAMECLIENT_UI_TRIPZONEARROW_H
#define GAMECLIENT_UI_TRIPZONEARROW_H

#include "scene/node/LevelScene.h"
#include "ui/UIManager.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <algorithm>

namespace GameClient {

class TripzoneArrow : public virtual EngObject {
public:
    TripzoneArrow(const eng::Handle<LevelScene>& scene, const glm::vec3& target) : scene(scene), target(target) {
        if (scene && scene->uiManager) scene->uiManager->updateList.push_back(this);
    }

    // Takes the arrow off the HUD.
    void remove() {
        if (!scene || !scene->uiManager) return;
        std::vector<eng::Handle<EngObject> >& list = scene->uiManager->updateList;
        list.erase(std::remove(list.begin(), list.end(), eng::Handle<EngObject>(this)), list.end());
    }

    const glm::vec3& getTarget() const { return target; }

private:
    eng::Handle<LevelScene> scene;
    glm::vec3 target;
};
typedef eng::Handle<TripzoneArrow> TripzoneArrowPtr;

} // namespace GameClient

#endif
