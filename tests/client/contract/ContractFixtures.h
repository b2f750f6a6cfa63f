// Shared by the contract servants' tests: a communicator of the test's own with the client's effect
// factory installed and an adapter to receive calls on, an observer implementation that records
// every state change record it is handed, and batches written by the level server's batch writer.
#ifndef THQ_TESTS_CLIENT_CONTRACT_CONTRACTFIXTURES_H
#define THQ_TESTS_CLIENT_CONTRACT_CONTRACTFIXTURES_H

#include "contract/LevelObserverI.h"
#include "contract/ObjectFactoryI.h"

#include <GameContract/StateUpdateBatch.h>

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>
#include <Ice/ObjectAdapter.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace contracttest {

// Every record the observer applies, with its kind, in order.
class RecordingImpl : public GameClient::LevelObserverImpl {
public:
    explicit RecordingImpl(GameClient::LevelScene* scene = nullptr)
        : GameClient::LevelObserverImpl("s:1", scene, nullptr, nullptr) {}
#define CONTRACTTEST_RECORD(code, T)                                                     \
    void update(const eng::Handle<GameClient::StateChange<GameContract::T> >& change) override { \
        record(GameContract::code, change);                                                \
    }
    GAMECONTRACT_STATE_ACTIONS(CONTRACTTEST_RECORD)
#undef CONTRACTTEST_RECORD

    // The record of entry `i` as its structure; null when it is of another kind.
    template <class T>
    const T* as(std::size_t i) const {
        const GameClient::StateChange<T>* change =
            dynamic_cast<const GameClient::StateChange<T>*>(records.at(i).second.get());
        return change ? &change->action : nullptr;
    }

    std::vector<std::pair<int, GameClient::AbstractStateChangePtr> > records;
    // A kind whose handler throws, and what.
    int throwOn = -1;

private:
    void record(int code, const GameClient::AbstractStateChangePtr& change) {
        records.push_back(std::make_pair(code, change));
        if (code == throwOn) throw std::runtime_error("handler of kind " + std::to_string(code) + " failed");
    }
};

// A communicator with the client's factory installed and a nameless adapter whose calls the
// observer receives.
struct ClientCommunicator {
    ClientCommunicator() {
        communicator = Ice::initialize(Ice::InitializationData());
        factory = new GameClient::ObjectFactoryI;
        factory->install(communicator);
        adapter = communicator->createObjectAdapter("");
        current.adapter = adapter;
    }
    ~ClientCommunicator() { communicator->destroy(); }

    Ice::CommunicatorPtr communicator;
    GameClient::ObjectFactoryIPtr factory;
    Ice::ObjectAdapterPtr adapter;
    Ice::Current current;
};

// An observer over a recording implementation.
struct Observer {
    explicit Observer(ClientCommunicator& client, GameClient::LevelScene* scene = nullptr)
        : client(client), impl(new RecordingImpl(scene)),
          servant(new GameClient::LevelObserverI(nullptr, scene, "s:1", std::unique_ptr<GameClient::LevelObserverImpl>(impl))) {}

    void u(const Ice::ByteSeq& bytes) {
        servant->u(std::make_pair(bytes.data(), bytes.data() + bytes.size()), client.current);
    }

    ClientCommunicator& client;
    RecordingImpl* impl;  // owned by the servant
    GameClient::LevelObserverIPtr servant;
};

// One batch of the given updates, as the level server writes it.
template <class... T>
Ice::ByteSeq batch(const Ice::CommunicatorPtr& communicator, const T&... actions) {
    GameContract::StateUpdateBatchWriter writer(communicator);
    (writer.add(actions), ...);
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    return bytes;
}

} // namespace contracttest

#endif
