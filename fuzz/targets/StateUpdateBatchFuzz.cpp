// State-update batches as a level server sends them to the client. A batch that decodes must
// also re-encode, and the re-encoded batch must decode to the same bytes again: the writer and
// the reader agree on every structure.
//
// Each input also goes through the client's level observer (`u`) over an empty level scene, on a
// communicator of its own with the client's effect factories installed. A finding there is an
// exception other than Ice's or the engine's, or a record applied from a batch that did not decode.
#include "FuzzSupport.h"

#include "contract/LevelObserverI.h"
#include "contract/ObjectFactoryI.h"
#include "scene/node/LevelScene.h"

#include <GameContract/StateUpdateBatch.h>

#include <eng/Exception>
#include <eng/Logger>

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>
#include <Ice/ObjectAdapter.h>
#include <IceUtil/Exception.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace GameContract;

// The batch is decoded whole before the first entry is visited, so an exception from inside the
// visitor is the writer's.
struct Rewrite {
    explicit Rewrite(StateUpdateBatchWriter& w) : writer(w) {}
    template <class T>
    void operator()(StateActionCode, const T& action) {
        try {
            writer.add(action);
        } catch (const IceUtil::Exception& e) {
            fuzzsupport::fail(std::string("a decoded entry cannot be written: ") + e.what());
        }
    }
    StateUpdateBatchWriter& writer;
};

std::pair<const Ice::Byte*, const Ice::Byte*> range(const Ice::ByteSeq& bytes) {
    return std::make_pair(bytes.data(), bytes.data() + bytes.size());
}

Ice::ByteSeq rewrite(const std::pair<const Ice::Byte*, const Ice::Byte*>& bytes) {
    StateUpdateBatchWriter writer(fuzzsupport::communicator());
    Rewrite visitor(writer);
    readStateUpdateBatch(fuzzsupport::communicator(), bytes, visitor);
    Ice::ByteSeq out;
    writer.finish(out);
    return out;
}

// Counts the records that reach the handlers.
class CountingImpl : public GameClient::LevelObserverImpl {
public:
    CountingImpl(GameClient::LevelScene* scene) : GameClient::LevelObserverImpl("s:1", scene, nullptr, nullptr) {}
#define COUNT_UPDATE(code, T) \
    void update(const eng::Handle<GameClient::StateChange<GameContract::T> >&) override { ++applied; }
    GAMECONTRACT_STATE_ACTIONS(COUNT_UPDATE)
#undef COUNT_UPDATE
    long applied = 0;
};

struct ClientSide {
    ClientSide() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.Warn.Connections", "0");
        communicator = Ice::initialize(init, ICE_INT_VERSION);
        factory = new GameClient::ObjectFactoryI;
        factory->install(communicator);
        adapter = communicator->createObjectAdapter("");
        current.adapter = adapter;
        scene = new GameClient::LevelScene();
    }
    ~ClientSide() { communicator->destroy(); }

    Ice::CommunicatorPtr communicator;
    GameClient::ObjectFactoryIPtr factory;
    Ice::ObjectAdapterPtr adapter;
    Ice::Current current;
    eng::Handle<GameClient::LevelScene> scene;
};

ClientSide& clientSide() {
    static ClientSide side;
    return side;
}

void observe(const Ice::Byte* first, size_t size) {
    ClientSide& side = clientSide();
    CountingImpl* impl = new CountingImpl(side.scene.get());
    GameClient::LevelObserverIPtr observer(new GameClient::LevelObserverI(
        nullptr, side.scene.get(), "s:1", std::unique_ptr<GameClient::LevelObserverImpl>(impl)));
    bool refused = false;
    try {
        observer->u(std::make_pair(first, first + size), side.current);
    } catch (const IceUtil::Exception&) {
        refused = true;
    } catch (const eng::Exception&) {
        refused = true;
    }
    if (refused && impl->applied != 0) fuzzsupport::fail("a record of a batch that did not decode was applied");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The observer logs every refused kind and failed record; the lines say nothing here.
    fuzzsupport::silenceStandardStreams();
    eng::configureLogging(std::map<std::string, std::string>{{"log4j.logger", "OFF"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Ice::Byte* first = reinterpret_cast<const Ice::Byte*>(data);
    observe(first, size);
    Ice::ByteSeq once;
    try {
        once = rewrite(std::make_pair(first, first + size));
    } catch (const IceUtil::Exception&) {
        return 0; // a malformed batch, refused
    }
    Ice::ByteSeq twice;
    try {
        twice = rewrite(range(once));
    } catch (const IceUtil::Exception& e) {
        fuzzsupport::fail(std::string("a re-encoded batch does not decode: ") + e.what());
    }
    if (once != twice) fuzzsupport::fail("a re-encoded batch decodes to different bytes");
    return 0;
}
