// Where a level observer's deliveries go: the subscriber's client, reached through its
// `GameContract::LevelObserver` proxy (ProxyObserverSink), or a stand-in that records what it
// is given. The observer (listeners/LevelTopic.h) drives it on the level's task-queue thread:
//
//   sendInit     once, first: the snapshot as an asynchronous `init` on the proxy as given
//   queueUpdates one `u` with a finished batch; only joins the connection's batch
//   beginFlush   starts sending the batch; at most one flush is in flight at a time
//   isFlushCompleted / endFlush
//                polled: once the flush has completed, endFlush raises its failure, if any
//
// Nothing here blocks the calling thread. Failures are Ice local exceptions.
#ifndef LEVELSERVER_LISTENERS_OBSERVERSINK_H
#define LEVELSERVER_LISTENERS_OBSERVERSINK_H

#include <GameContract/Level.h>

#include <eng/Handle>

#include <Ice/AsyncResult.h>

namespace LevelServer {

class SubscriberInitializer;

class ObserverSink : public virtual EngObject {
public:
    ~ObserverSink() override;

    // The communicator whose factories and settings the batches are written with.
    virtual Ice::CommunicatorPtr getCommunicator() const = 0;
    virtual void sendInit(const SubscriberInitializer& initializer) = 0;
    virtual void queueUpdates(const Ice::ByteSeq& batch) = 0;
    virtual void beginFlush() = 0;
    // True when the flush last begun has completed (and when none was begun).
    virtual bool isFlushCompleted() = 0;
    // Ends the completed flush; raises the Ice local exception it failed with.
    virtual void endFlush() = 0;
};

// The client's observer proxy: `init` on the proxy as the client gave it, `u` on its
// batch-oneway form, followed by an asynchronous batch flush.
class ProxyObserverSink : public ObserverSink {
public:
    // A null proxy raises IceUtil::NullHandleException.
    explicit ProxyObserverSink(const GameContract::LevelObserverPrx& proxy);
    ~ProxyObserverSink() override;

    Ice::CommunicatorPtr getCommunicator() const override;
    void sendInit(const SubscriberInitializer& initializer) override;
    void queueUpdates(const Ice::ByteSeq& batch) override;
    void beginFlush() override;
    bool isFlushCompleted() override;
    void endFlush() override;

private:
    GameContract::LevelObserverPrx m_proxy;
    GameContract::LevelObserverPrx m_batchProxy;
    Ice::AsyncResultPtr m_flushResult;
};

} // namespace LevelServer

#endif
