/*
 * Polls the level from a queued task: while the level is loading, run puts the same object back on
 * the queue, and once the game menu is open it closes the menu and activates the facade.
 */
#include "client/LevelDriver.h"

#include "client/LevelFacade.h"
#include "ui/UIManager.h"

namespace GameClient {

void LevelDriver::start(const LevelPtr& level, const eng::Handle<GameTaskQueue>& queue) {
    if (level && queue) queue->enqueue(new LevelDriver(level, queue));
}

void LevelDriver::run(bool cancelled) {
    if (cancelled || level->isDestroyed()) return;
    const eng::Handle<LevelFacade>& facade = level->getFacade();
    if (facade && level->uiManager && level->uiManager->getGameMenu()->isOpen) {
        level->uiManager->getGameMenu()->close();
        facade->activate();
        return;
    }
    // A checkpoint reload activates by itself at the swap.
    if (!level->isLoading()) return;
    queue->enqueue(this);
}

} // namespace GameClient
