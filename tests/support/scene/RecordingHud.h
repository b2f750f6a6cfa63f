// Recording versions of what the definitions reach of the HUD and the player's character, for the
// fake scene (SceneKit.h): an achievement banner that logs what it shows and plays, and a value
// listener of the main character node that logs what it is told.
//
//     testsupport::SceneKit kit;
//     eng::Handle<testsupport::RecordingAchievement> banner = testsupport::installBanner(kit);
//     goal->showPresentation(kit.scene, context);
//     EXPECT_EQ("show:0:Drive the wolf out! sound:0", kit.events->joined());
#ifndef THQ_TEST_SUPPORT_SCENE_RECORDINGHUD_H
#define THQ_TEST_SUPPORT_SCENE_RECORDINGHUD_H

#include "scene/node/MainCharacterNode.h"
#include "support/scene/SceneKit.h"
#include "ui/Achievement.h"
#include "ui/UIManager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Logs "show:<mode>:<text>" and "sound:<mode>", then does what the banner does.
class RecordingAchievement : public GameClient::Achievement {
public:
    explicit RecordingAchievement(const EventLogPtr& log) : log(log) {}

    void show(int mode, GameClient::UIManager* uiManager, const std::string& text) override {
        log->add("show:" + std::to_string(mode) + ":" + text);
        Achievement::show(mode, uiManager, text);
    }
    void playSound(int mode) override {
        log->add("sound:" + std::to_string(mode));
        Achievement::playSound(mode);
    }

    EventLogPtr log;
};

// Gives the kit's scene a UI manager whose banner records into the kit's events.
inline eng::Handle<RecordingAchievement> installBanner(SceneKit& kit) {
    eng::Handle<RecordingAchievement> banner(new RecordingAchievement(kit.events));
    kit.scene->uiManager = new GameClient::UIManager(banner);
    return banner;
}

// Listens to a main character node for its life and keeps what it was told, in order.
class RecordingValueListener : public GameClient::MainCharacterNode::ValueListener {
public:
    explicit RecordingValueListener(const eng::Handle<GameClient::MainCharacterNode>& node) : node(node) {
        node->valueListeners.push_back(this);
    }
    ~RecordingValueListener() override {
        std::vector<ValueListener*>& listeners = node->valueListeners;
        for (auto it = listeners.begin(); it != listeners.end(); ++it) {
            if (*it == this) {
                listeners.erase(it);
                break;
            }
        }
    }
    RecordingValueListener(const RecordingValueListener&) = delete;
    RecordingValueListener& operator=(const RecordingValueListener&) = delete;

    void valueChanged(int32_t kind, float value) override { told.push_back(std::make_pair(kind, value)); }

    eng::Handle<GameClient::MainCharacterNode> node;
    std::vector<std::pair<int32_t, float> > told;
};

} // namespace testsupport

#endif
