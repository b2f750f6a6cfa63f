// The server-internal contract: metrics classes, the level object, the
// router-facing session manager, the level manager's lobby entries and the
// content database's exceptions.
#include "SessionTestSupport.h"

#include <GameServer/ContentDB.h>
#include <GameServer/Level.h>
#include <GameServer/Metrics.h>
#include <GameServer/Session.h>

#include <gtest/gtest.h>

namespace {

// The server-side types are checked in three ways: as local objects, through Ice streams, and as
// servants called over a loopback connection. The two small classes here exist so that the level
// and session manager interfaces can be instantiated. The metrics tests look at starting values,
// type ids and a round trip through the base class pointer. The remaining tests cover the type ids
// of the servants, the bytes of a lobby entry and the exceptions of the content database.
class LevelObject : public GameServer::Level {};

class RouterSessions : public GameServer::SessionManager {
public:
    // create() has to be overridden before the class can be instantiated. The test asks only for
    // type ids, so a null session is enough.
    Glacier2::SessionPrx create(const std::string&, const Glacier2::SessionControlPrx&, const Ice::Current&) override {
        return 0;
    }
};

} // namespace

TEST(ServerMetrics, FreshEntriesCountNothing) {
    GameServer::Metrics::LevelPtr level = new GameServer::Metrics::Level();
    // Metrics entries are counted up from their starting value, so a member the constructor left
    // unset would show up here as an arbitrary number.
    const int counts[] = {level->monsters,     level->players, level->scripts,      level->sceneObjects,
                          level->shapes,       level->paths,   level->levelEffects, level->auras,
                          level->entityAuras,  level->entityEffects, level->props,  level->removedProps};
    for (int count : counts) EXPECT_EQ(0, count);
    GameServer::Metrics::SessionPtr session = new GameServer::Metrics::Session();
    EXPECT_EQ(0, session->admins);
    EXPECT_EQ(0, session->superUsers);
    GameServer::Metrics::LevelSessionPtr levelSession = new GameServer::Metrics::LevelSession();
    EXPECT_EQ(0, levelSession->admins);
    EXPECT_EQ(0, levelSession->superUsers);
}

TEST(ServerMetrics, TypeIdsNameTheGameClassAndItsMetricsBase) {
    const struct {
        Ice::ValuePtr value;
        std::string id;
    } cases[] = {
        {new GameServer::Metrics::Session(), "::GameServer::Metrics::Session"},
        {new GameServer::Metrics::LevelSession(), "::GameServer::Metrics::LevelSession"},
        {new GameServer::Metrics::Level(), "::GameServer::Metrics::Level"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.id, c.value->ice_id());
        std::vector<std::string> ids = Ice::ObjectPtr::dynamicCast(c.value)->ice_ids();
        // Ice lists type ids in alphabetical order, not by inheritance: "::Ice::Object" precedes
        // "::IceMX::Metrics" because ':' sorts before 'M'.
        EXPECT_EQ((std::vector<std::string>{c.id, "::Ice::Object", "::IceMX::Metrics"}), ids);
    }
    EXPECT_EQ("GameSession", GameServer::Metrics::SessionMapName);
}

TEST(ServerMetrics, EntriesArriveAsTheirOwnClassWhereMetricsAreExpected) {
    Ice::CommunicatorPtr communicator = sessiontest::makeCommunicator();
    GameServer::Metrics::LevelPtr level = new GameServer::Metrics::Level();
    level->id = "level.crypt";
    level->current = 2;
    level->monsters = 31;
    level->removedProps = 4;
    Ice::OutputStream out(communicator);
    // Written and read back through the base type, which is how a metrics map holds its entries;
    // the object's own slice must travel all the same.
    out.write(IceMX::MetricsPtr(level));
    // Ice asks for this call after the last class instance is written, and for readPendingValues()
    // after the last one is read. The pointer is only sure to be set once the latter has returned.
    out.writePendingValues();
    Ice::ByteSeq bytes;
    out.finished(bytes);

    Ice::InputStream in(communicator, bytes);
    IceMX::MetricsPtr read;
    in.read(read);
    in.readPendingValues();
    // The cast succeeds only if the reader created the derived class. current belongs to the IceMX
    // base and monsters to the derived one, so both slices are checked.
    GameServer::Metrics::LevelPtr got = GameServer::Metrics::LevelPtr::dynamicCast(read);
    ASSERT_TRUE(got);
    EXPECT_EQ("level.crypt", got->id);
    EXPECT_EQ(2, got->current);
    EXPECT_EQ(31, got->monsters);
    EXPECT_EQ(4, got->removedProps);
    communicator->destroy();
}

TEST(ServerContract, LevelObjectAnswersOnlyBuiltInRequests) {
    sessiontest::Loopback server("Levels");
    Ice::ObjectPrx level = server.add(new LevelObject(), "c1b52b9e-level");
    EXPECT_NO_THROW(level->ice_ping());
    EXPECT_TRUE(level->ice_isA("::GameServer::Level"));
    EXPECT_EQ((std::vector<std::string>{"::GameServer::Level", "::Ice::Object"}), level->ice_ids());
    Ice::ByteSeq out;
    // The interface declares no operations, so the generated proxy has no method to call.
    // ice_invoke() sends the operation name as text, and the server's dispatch rejects it.
    EXPECT_THROW(level->ice_invoke("destroy", Ice::Normal, Ice::ByteSeq(), out), Ice::OperationNotExistException);
}

TEST(ServerContract, RouterSessionManagerIsAGlacierSessionManager) {
    Ice::ObjectPtr manager = new RouterSessions();
    // The Glacier2 type id must be in the list, because a checked cast to Glacier2::SessionManager
    // asks for it.
    EXPECT_EQ((std::vector<std::string>{"::GameServer::SessionManager", "::Glacier2::SessionManager",
                                        "::Ice::Object"}),
              manager->ice_ids());
}

TEST(ServerContract, LobbyEntryTravelsAsIdLaunchedAndElapsedMilliseconds) {
    GameServer::LobbyEntry entry;
    entry.id = "a";
    entry.launched = true;
    // Five different non-zero bytes, more than 32 bits can hold. They show the low-byte-first
    // order and that the value takes eight bytes, with three zeros at the end.
    entry.elapsed = 0x0102030405LL;
    Ice::OutputStream out;
    out.write(entry);
    Ice::ByteSeq bytes;
    out.finished(bytes);
    EXPECT_EQ((Ice::ByteSeq{1, 'a', 1, 5, 4, 3, 2, 1, 0, 0, 0}), bytes);
}

TEST(ServerContract, ContentDatabaseExceptionsArriveWithTheirMembers) {
    ContentDB::DBAssetKey key;
    key.view = "master";
    key.name = "level.crypt";
    // 27 is the highest asset type the writer accepts; the end of this test uses 28.
    key.type = static_cast<GameContract::AssetType>(27);
    try {
        // Throws what arrives after the exception has been written and read, so the handler sees
        // decoded members and not the object built here.
        sessiontest::throwThroughWire(ContentDB::DBAssetLockedException(key, "editor-3", "being edited"));
        FAIL() << "nothing thrown";
    } catch (const ContentDB::DBAssetLockedException& ex) {
        EXPECT_EQ(key, ex.asset);
        EXPECT_EQ("editor-3", ex.owner);
        EXPECT_EQ("being edited", ex.reason);
        EXPECT_EQ("::ContentDB::DBAssetLockedException", ex.ice_id());
    }
    try {
        sessiontest::throwThroughWire(ContentDB::DBViewException("no such view"));
        FAIL() << "nothing thrown";
    } catch (const ContentDB::DBViewException& ex) {
        EXPECT_EQ("no such view", ex.reason);
    }
    EXPECT_THROW(sessiontest::throwThroughWire(ContentDB::DBReadException("r")), ContentDB::DBReadException);
    EXPECT_THROW(sessiontest::throwThroughWire(ContentDB::DBWriteException("w")), ContentDB::DBWriteException);

    // The same key that travelled inside the exception above can no longer be written, so the
    // range check also holds for a key on its own.
    key.type = static_cast<GameContract::AssetType>(28);
    Ice::OutputStream out;
    EXPECT_THROW(out.write(key), Ice::MarshalException);
}
