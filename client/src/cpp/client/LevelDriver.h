// Until the menus exist, what the menu hub and the in-level game menu do for a level: the hub
// sends subscribe once the level has asked to enter (its static scene is built), and the game
// menu, which the level opens at the scene swap, sends activate when the player chooses to play.
// The driver does both without asking: a task on the window's levelQueue, run once per frame,
// which ends with its level (the queue is replaced after each level) or once activate is sent.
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
    bool subscribed = false;
};

} // namespace GameClient

#endif
