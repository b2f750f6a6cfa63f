// A new subscriber's snapshot of the whole level, gathered from every view of the level topic
// and sent in one `init` request. The fields are the arguments of `init`; the views and the
// entities behind them append to them directly (LevelTopic::subscribe asks each view in turn).
#ifndef LEVELSERVER_LISTENERS_SUBSCRIBERINITIALIZER_H
#define LEVELSERVER_LISTENERS_SUBSCRIBERINITIALIZER_H

#include <GameContract/Level.h>

#include <eng/Handle>

namespace LevelServer {

class SubscriberInitializer : public virtual EngObject {
public:
    SubscriberInitializer();
    ~SubscriberInitializer() override;

    SubscriberInitializer(const SubscriberInitializer&) = delete;
    SubscriberInitializer& operator=(const SubscriberInitializer&) = delete;

    // One asynchronous `init` on the proxy as given. No callback: its outcome is never looked
    // at, and a failed `init` goes unnoticed.
    void send(const GameContract::LevelObserverPrx& proxy) const;

    GameContract::LevelPlayerInfoSeq characters;
    GameContract::PropInfoSeq props;
    // Ids of the level's props that have been destroyed.
    Ice::StringSeq destroyedProps;
    GameContract::MonsterInfoSeq monsters;
    GameContract::SceneObjectInfoSeq sceneObjects;
    GameContract::LevelEffectSeq levelEffects;
    GameContract::EntityEffectInfoSeq entityEffects;
    float cameraZoom = 0.0f;
    // The camera pans in progress.
    GameContract::SAStartCameraPanSeq cameraPans;
    GameContract::SAAddPolygonAuraSeq polygonAuras;
    GameContract::SAAddEntityAuraSeq entityAuras;
    // Whole seconds left of the lobby's launch countdown; `init`'s int.
    Ice::Int timerSeconds = 0;
    // Whether others may still join the level; `init`'s bool.
    bool joinable = false;
};

} // namespace LevelServer

#endif
