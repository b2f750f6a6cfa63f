// The publishing hub of one running level: the level's views (one per published entity and one
// for the level itself, listeners/Views.h), the subscribed players' observers, and for each
// observer the state updates not yet delivered.
//
// Views and the level hand finished updates to the topic, which queues each on the pending
// list of every observer (the update object is shared, not copied). The scene's tick makes the
// topic flush: each observer writes everything it has queued into one batch and sends it in
// one `u` request. A player who subscribes first receives a snapshot of the whole level in one
// `init` request, gathered from every registered view, and afterwards only the updates
// published after it subscribed.
//
// Delivery never blocks: `init` and the batch flush are asynchronous, `u` only joins the
// connection's batch, and an observer begins no new flush while its previous one is in flight;
// its updates wait in its pending list meanwhile and go out together afterwards. The pending
// list is capped (by count and by encoded bytes): an observer that falls that far behind is
// dropped as lost rather than allowed to grow without bound.
//
// Everything runs on the level's task-queue thread; nothing here locks.
#ifndef LEVELSERVER_LISTENERS_LEVELTOPIC_H
#define LEVELSERVER_LISTENERS_LEVELTOPIC_H

#include "listeners/ObserverSink.h"
#include "listeners/PublisherUpdate.h"

#include <GameContract/Level.h>

#include <eng/Handle>

#include <cstddef>
#include <list>
#include <set>
#include <string>

namespace LevelServer {

class Character;
class CharacterView;
class LevelI;
class LevelPropView;
class LevelView;
class Monster;
class MonsterView;
class Prop;
class Scene;
class SceneObject;
class SceneObjectView;
class SubscriberInitializer;
class View;

// One subscribed player.
class LevelObserver : public virtual EngObject {
public:
    // The most updates, and the most encoded bytes, an observer holds undelivered. The byte
    // limit keeps a batch well below Ice's default message size limit of 1 MiB, which the
    // client would refuse.
    static const std::size_t MAX_PENDING_UPDATES = 8192;
    static const std::size_t MAX_PENDING_BYTES = 512 * 1024;

    // Sends the snapshot through the sink, then begins an (empty) batch flush, so that the
    // first delivery waits until the snapshot has gone out ahead of it.
    LevelObserver(const eng::Handle<ObserverSink>& sink, const SubscriberInitializer& initializer);
    ~LevelObserver() override;

    LevelObserver(const LevelObserver&) = delete;
    LevelObserver& operator=(const LevelObserver&) = delete;

    // Queues the update unless the observer is lost. An update that would take the pending
    // list over its limits marks the observer lost instead (logged) and empties the list.
    void enqueue(const eng::Handle<PublisherUpdate>& update);

    // Delivers the pending updates, unless the previous flush is still in flight (then they
    // wait). False when the observer is lost, or becomes lost here by an Ice local exception
    // (logged): the topic then drops it. Other exceptions pass.
    bool flush();

    // Marks the observer lost and drops its pending updates; it receives nothing more.
    void markLost();

    bool isLost() const { return m_lost; }
    // The id of the player's character in this level; empty until the player is activated.
    const std::string& getEntityId() const { return m_entityId; }
    void setEntityId(const std::string& entityId) { m_entityId = entityId; }
    // The player's id; it names the observer in the log.
    const std::string& getPlayerId() const { return m_playerId; }
    void setPlayerId(const std::string& playerId) { m_playerId = playerId; }

    const std::list<eng::Handle<PublisherUpdate> >& getPending() const { return m_pending; }
    const eng::Handle<ObserverSink>& getSink() const { return m_sink; }

private:
    eng::Handle<ObserverSink> m_sink;
    std::string m_entityId;
    std::string m_playerId;
    bool m_lost;
    std::list<eng::Handle<PublisherUpdate> > m_pending;
    std::size_t m_pendingBytes;
    // A batch flush has been begun and not yet ended.
    bool m_flushInFlight;
};

class LevelTopic : public virtual EngObject {
public:
    typedef std::set<eng::Handle<View> > ViewSet;
    typedef std::list<eng::Handle<LevelObserver> > ObserverList;

    // The name is the creator's; the topic never reads it.
    LevelTopic(const std::string& name, const eng::Handle<Scene>& scene);
    ~LevelTopic() override;

    LevelTopic(const LevelTopic&) = delete;
    LevelTopic& operator=(const LevelTopic&) = delete;

    // Queues the update on every observer; lost observers met on the way are dropped.
    void publish(const eng::Handle<PublisherUpdate>& update);
    // As publish, but observers whose entity id equals `entityId` are passed over untouched
    // (lost or not): a player never receives its own character's movement.
    void publishToOthers(const std::string& entityId, const eng::Handle<PublisherUpdate>& update);

    // Subscribes the client's observer proxy: the snapshot of every registered view goes out
    // in `init` at once, and every update published from now on is queued for it. A null
    // proxy raises IceUtil::NullHandleException and adds nothing.
    eng::Handle<LevelObserver> subscribe(const GameContract::LevelObserverPrx& proxy);
    // The same over any sink.
    eng::Handle<LevelObserver> subscribe(const eng::Handle<ObserverSink>& sink);

    // Asks every observer to deliver its pending updates; drops those that are lost.
    void flushObservers();

    // The create operations make the view, register it, and only then publish its first
    // update (where it has one), so that it reaches every observer in the same order. The
    // level and the entities are not owned by their views.
    eng::Handle<LevelView> createLevelView(LevelI& level);
    // Publishes SAAddCharacter with the info; the view's id is the info's character id.
    eng::Handle<CharacterView> createCharacterView(const eng::Handle<Character>& character,
                                                   const GameContract::LevelPlayerInfo& info);
    // Publishes SAAddMonster; the view's id is the info's id.
    eng::Handle<MonsterView> createMonsterView(const eng::Handle<Monster>& monster, const GameContract::MonsterInfo& info,
                                               const std::string& spawnAnimation, float spawnDuration);
    // Publishes SAAddProp with the info and `parentId` only when `announce` is set; the view's
    // id is the info's id.
    eng::Handle<LevelPropView> createPropView(const eng::Handle<Prop>& prop, const GameContract::PropInfo& info,
                                              bool announce, const std::string& parentId);
    // Publishes nothing: scene objects reach the players only through the snapshot.
    eng::Handle<SceneObjectView> createSceneObjectView(SceneObject& sceneObject, const std::string& id);

    // Unregisters the view; an unknown view changes nothing.
    void removeView(const eng::Handle<View>& view);

    // The level's teardown: one last flush, so that the last updates still go out; then every
    // remaining observer is marked lost and dropped, and the scene is let go. Publishing and
    // flushing reach nobody afterwards.
    void close();

    const std::string& getName() const { return m_name; }
    const eng::Handle<Scene>& getScene() const { return m_scene; }
    const ViewSet& getViews() const { return m_views; }
    const ObserverList& getObservers() const { return m_observers; }

private:
    void addView(const eng::Handle<View>& view);

    std::string m_name;
    eng::Handle<Scene> m_scene;
    ViewSet m_views;
    ObserverList m_observers;
};

} // namespace LevelServer

#endif
