// Until the in-level game menu exists, what it does for a level: the level opens the game menu at
// the scene swap, and the menu sends activate when the player chooses to play. The driver does so
// without asking: a task on the window's levelQueue, run once per frame, which ends with its level
// (the queue is replaced after each level) or once activate is sent. Subscribing is the menu hub's
// (MenuPanel::OnLoadingContinue, from the loading screen).
#ifndef GAMECLIENT_CLIENT_LEVELDRIVER_H
#define GAMECLIENT_CLIENT_LEVELDRIVER_H

#include "client/LevelInstance.h"
#include "util/GameTask.h"

namespace GameClient {

class LevelDriver : public GameTask {
public:
    LevelDriver(const LevelPtr& level, const eng::Handle<GameTaskQueue>& queue) : level(level), queue(queue) {}

    // Puts a new driver of the level on the queue.
    static void start(const LevelPtr& level, const eng::Handle<GameTaskQueue>& queue);

    void run(bool cancelled) override;

private:
    LevelPtr level;
    eng::Handle<GameTaskQueue> queue;
};

} // namespace GameClient

#endif
