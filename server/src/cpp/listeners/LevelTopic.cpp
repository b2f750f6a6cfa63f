/*
 * Carries state updates from a level's views to its subscribed clients. Publishing queues a shared
 * update on the observers, and a later flush has each observer encode its queue into one batch for
 * its sink, which drives the Ice proxy. An observer that falls behind or meets an Ice local
 * exception marks itself lost and empties its queue; the topic erases it during a pass over the
 * list. A new view is registered before it publishes, and a new observer joins the list only after
 * its snapshot has been handed to the sink.
 */
#include "listeners/LevelTopic.h"

#include "levelscene/Scene.h"

#include "listeners/SubscriberInitializer.h"
#include "listeners/Views.h"

#include <eng/Logger>

#include <Ice/LocalException.h>
#include <IceUtil/Exception.h>

static eng::Logger levelTopicLogger("com.corvane.server.listeners.LevelTopic", __FILE__);

namespace LevelServer {

ObserverSink::~ObserverSink() {}

ProxyObserverSink::ProxyObserverSink(const GameContract::LevelObserverPrx& proxy) : m_proxy(proxy) {
    // Thrown from the constructor, so subscribing with a null proxy fails before any snapshot is
    // gathered or any observer is listed.
    if (!proxy)
        throw IceUtil::NullHandleException(__FILE__, __LINE__);
    // The unchecked cast asks the client nothing. A checked cast needs a reply, which a oneway
    // proxy cannot deliver.
    m_batchProxy = GameContract::LevelObserverPrx::uncheckedCast(proxy->ice_batchOneway());
}

ProxyObserverSink::~ProxyObserverSink() {}

Ice::CommunicatorPtr ProxyObserverSink::getCommunicator() const { return m_proxy->ice_getCommunicator(); }

void ProxyObserverSink::sendInit(const SubscriberInitializer& initializer) { initializer.send(m_proxy); }

void ProxyObserverSink::queueUpdates(const Ice::ByteSeq& batch) {
    // Taking the address of element 0 of an empty vector is undefined, so an empty batch becomes a
    // null range of length 0.
    const Ice::Byte* begin = batch.empty() ? nullptr : &batch[0];
    m_batchProxy->u(std::make_pair(begin, begin + batch.size()));
}

void ProxyObserverSink::beginFlush() { m_flushResult = m_batchProxy->begin_ice_flushBatchRequests(); }

bool ProxyObserverSink::isFlushCompleted() { return !m_flushResult || m_flushResult->isCompleted(); }

void ProxyObserverSink::endFlush() {
    if (!m_flushResult)
        return;
    // The member is cleared before the call that may throw, so a failed flush is ended once and
    // the sink then counts as having none begun.
    Ice::AsyncResultPtr result = m_flushResult;
    m_flushResult = nullptr;
    m_batchProxy->end_ice_flushBatchRequests(result);
}

SubscriberInitializer::SubscriberInitializer() {}

SubscriberInitializer::~SubscriberInitializer() {}

// The arguments stand in the order of the parameters of `init`, which is not the order in which
// the fields are declared.
void SubscriberInitializer::send(const GameContract::LevelObserverPrx& proxy) const {
    // The asynchronous result is let go at once: nothing waits for `init` or looks at it.
    proxy->begin_init(characters, monsters, sceneObjects, props, destroyedProps, levelEffects, entityEffects,
                      cameraZoom, cameraPans, polygonAuras, entityAuras, timerSeconds, joinable);
}

// The values are given in the class. These definitions give the constants storage, which C++
// before C++17 requires once one is bound to a reference.
const std::size_t LevelObserver::MAX_PENDING_UPDATES;
const std::size_t LevelObserver::MAX_PENDING_BYTES;

LevelObserver::LevelObserver(const eng::Handle<ObserverSink>& sink, const SubscriberInitializer& initializer)
    : m_sink(sink), m_lost(false), m_pendingBytes(0), m_flushInFlight(false) {
    m_sink->sendInit(initializer);
    // An empty flush, so that the first delivery waits until everything sent before it (the
    // snapshot among it) has gone out.
    m_sink->beginFlush();
    m_flushInFlight = true;
}

LevelObserver::~LevelObserver() {}

void LevelObserver::enqueue(const eng::Handle<PublisherUpdate>& update) {
    if (m_lost)
        return;
    // The size is cached in the shared update, so the first observer to queue it pays for the
    // measuring and the others reuse the figure.
    const std::size_t size = update->encodedSize(m_sink->getCommunicator());
    // Both limits are inclusive: the 8192nd update is still accepted and the 8193rd is not. With
    // 524,000 bytes pending, an update of 288 bytes reaches exactly 524,288 and fits; one of 289
    // does not.
    if (m_pending.size() >= MAX_PENDING_UPDATES || m_pendingBytes + size > MAX_PENDING_BYTES) {
        ENG_LOG_WARN(levelTopicLogger, "%s: observer fell behind (%d updates, %d bytes undelivered); dropping it", m_playerId,
                     m_pending.size() + 1, m_pendingBytes + size);
        // The observer only marks itself here, because the topic is iterating over its list while
        // it calls enqueue. The topic erases it on its next pass.
        markLost();
        return;
    }
    m_pending.push_back(update);
    m_pendingBytes += size;
}

bool LevelObserver::flush() {
    if (m_lost)
        return false;
    try {
        if (m_flushInFlight) {
            if (!m_sink->isFlushCompleted())
                return true; // the updates wait for the next flush
            // Cleared before endFlush, which may throw: the flush is over whether it succeeded or
            // failed.
            m_flushInFlight = false;
            m_sink->endFlush(); // raises the flush's failure
        }
        if (!m_pending.empty()) {
            // Written whole before anything is sent: a failure sends nothing of the batch.
            GameContract::StateUpdateBatchWriter writer(m_sink->getCommunicator());
            for (std::list<eng::Handle<PublisherUpdate> >::const_iterator i = m_pending.begin(); i != m_pending.end();
                 ++i)
                (*i)->write(writer);
            Ice::ByteSeq batch;
            writer.finish(batch);
            m_sink->queueUpdates(batch);
            m_sink->beginFlush();
            m_flushInFlight = true;
            m_pending.clear();
            m_pendingBytes = 0;
        }
        return true;
    } catch (const Ice::LocalException& ex) {
        // Encoding failures arrive here as well as connection failures, since Ice's marshal
        // exceptions are local exceptions too.
        ENG_LOG_WARN(levelTopicLogger, "%s: lost connection to observer\n%s", m_playerId, ex);
        markLost();
        return false;
    }
}

// Nothing sets the flag back, so being lost is final. Calling this again changes nothing.
void LevelObserver::markLost() {
    m_lost = true;
    m_pending.clear();
    m_pendingBytes = 0;
}

LevelTopic::LevelTopic(const std::string& name, const eng::Handle<Scene>& scene) : m_name(name), m_scene(scene) {}

LevelTopic::~LevelTopic() {}

// An observer that becomes lost through this very enqueue stays listed until a later publish or
// flush meets it.
void LevelTopic::publish(const eng::Handle<PublisherUpdate>& update) {
    for (ObserverList::iterator i = m_observers.begin(); i != m_observers.end();) {
        if ((*i)->isLost()) {
            i = m_observers.erase(i);
        } else {
            (*i)->enqueue(update);
            ++i;
        }
    }
}

// An observer whose player is not activated yet has an empty entity id, so it does receive updates
// published with a real id.
void LevelTopic::publishToOthers(const std::string& entityId, const eng::Handle<PublisherUpdate>& update) {
    for (ObserverList::iterator i = m_observers.begin(); i != m_observers.end();) {
        if ((*i)->getEntityId() == entityId) {
            ++i;
        } else if ((*i)->isLost()) {
            i = m_observers.erase(i);
        } else {
            (*i)->enqueue(update);
            ++i;
        }
    }
}

eng::Handle<LevelObserver> LevelTopic::subscribe(const GameContract::LevelObserverPrx& proxy) {
    return subscribe(eng::Handle<ObserverSink>(new ProxyObserverSink(proxy)));
}

// Snapshot and registration happen in one call on the level's thread, so no update can fall
// between them: a change is either in the snapshot or queued afterwards. If the constructor
// throws, the observer is not listed.
eng::Handle<LevelObserver> LevelTopic::subscribe(const eng::Handle<ObserverSink>& sink) {
    eng::Handle<SubscriberInitializer> initializer(new SubscriberInitializer());
    for (ViewSet::const_iterator i = m_views.begin(); i != m_views.end(); ++i)
        (*i)->initSubscriber(*initializer);
    eng::Handle<LevelObserver> observer(new LevelObserver(sink, *initializer));
    m_observers.push_back(observer);
    return observer;
}

void LevelTopic::flushObservers() {
    for (ObserverList::iterator i = m_observers.begin(); i != m_observers.end();) {
        if ((*i)->flush())
            ++i;
        else
            i = m_observers.erase(i);
    }
}

void LevelTopic::addView(const eng::Handle<View>& view) { m_views.insert(view); }

eng::Handle<LevelView> LevelTopic::createLevelView(LevelI& level) {
    eng::Handle<LevelView> view(new LevelView(*this, level));
    addView(view);
    return view;
}

eng::Handle<CharacterView> LevelTopic::createCharacterView(const eng::Handle<Character>& character,
                                                           const GameContract::LevelPlayerInfo& info) {
    // The view's constructor already adds the character's node to the scene, so the node exists
    // before the view is registered and announced.
    eng::Handle<CharacterView> view(new CharacterView(*this, character, info.characterId));
    addView(view);
    view->addCharacter(info);
    return view;
}

eng::Handle<MonsterView> LevelTopic::createMonsterView(const eng::Handle<Monster>& monster,
                                                       const GameContract::MonsterInfo& info,
                                                       const std::string& spawnAnimation, float spawnDuration) {
    eng::Handle<MonsterView> view(new MonsterView(*this, monster, info.id));
    addView(view);
    view->addMonster(info, spawnAnimation, spawnDuration);
    return view;
}

eng::Handle<LevelPropView> LevelTopic::createPropView(const eng::Handle<Prop>& prop, const GameContract::PropInfo& info,
                                                      bool announce, const std::string& parentId) {
    eng::Handle<LevelPropView> view(new LevelPropView(*this, prop, info.id));
    addView(view);
    // An unannounced prop still appears in the snapshots of later subscribers, because its view
    // starts out marked as announced.
    if (announce)
        view->addProp(info, parentId);
    return view;
}

eng::Handle<SceneObjectView> LevelTopic::createSceneObjectView(SceneObject& sceneObject, const std::string& id) {
    eng::Handle<SceneObjectView> view(new SceneObjectView(*this, sceneObject, id));
    addView(view);
    return view;
}

// This may release the last handle to the view, which is why View::detach holds one of its own
// during the call.
void LevelTopic::removeView(const eng::Handle<View>& view) { m_views.erase(view); }

void LevelTopic::close() {
    flushObservers();
    // Callers of subscribe may still hold handles to these observers. Marking them lost makes
    // later enqueue and flush calls on them do nothing.
    for (ObserverList::iterator i = m_observers.begin(); i != m_observers.end(); ++i)
        (*i)->markLost();
    m_observers.clear();
    m_scene = nullptr;
}

} // namespace LevelServer
