// Test helpers for the level topic and the views: a sink that records what an observer sends
// and lets the test decide when a flush completes or fails, and a decoder that turns a batch
// of state updates into one line of text per update, read back with the contract's batch
// reader.
#ifndef TESTS_SERVER_LISTENERS_LISTENERSTESTSUPPORT_H
#define TESTS_SERVER_LISTENERS_LISTENERSTESTSUPPORT_H

#include "listeners/ObserverSink.h"
#include "listeners/SubscriberInitializer.h"

#include <GameContract/Level.h>

#include <Ice/Ice.h>

#include <memory>
#include <string>
#include <vector>

namespace listenerstest {

Ice::CommunicatorPtr makeCommunicator();

// One line per update, in batch order: the structure's name and its members. Coordinates are
// shown decoded ("1.5"), angles, rates and other bytes as their numbers, strings quoted.
std::vector<std::string> decodeBatch(const Ice::CommunicatorPtr& communicator, const Ice::ByteSeq& batch);
// The snapshot as text, one line per record, the records of each kind sorted.
std::vector<std::string> describeSnapshot(const LevelServer::SubscriberInitializer& snapshot);

// Records "init", "u <count>" and "flush" in call order. Flushes complete at once unless
// `holdFlushes` is set; `failFlush` makes the next flush complete with that failure, `failQueue`
// makes the next queueUpdates raise it.
class RecordingSink : public LevelServer::ObserverSink {
public:
    explicit RecordingSink(const Ice::CommunicatorPtr& communicator) : m_communicator(communicator) {}

    Ice::CommunicatorPtr getCommunicator() const override { return m_communicator; }
    void sendInit(const LevelServer::SubscriberInitializer& initializer) override;
    void queueUpdates(const Ice::ByteSeq& batch) override;
    void beginFlush() override;
    bool isFlushCompleted() override { return !holdFlushes; }
    void endFlush() override;

    // Every update received, decoded, across batches.
    std::vector<std::string> updates() const;

    std::vector<std::string> events;
    std::vector<Ice::ByteSeq> batches;
    std::vector<std::vector<std::string> > snapshots;
    bool holdFlushes = false;
    std::unique_ptr<Ice::LocalException> failFlush;
    std::unique_ptr<Ice::LocalException> failQueue;

private:
    Ice::CommunicatorPtr m_communicator;
    std::unique_ptr<Ice::LocalException> m_flushFailure;
};

} // namespace listenerstest

#endif
