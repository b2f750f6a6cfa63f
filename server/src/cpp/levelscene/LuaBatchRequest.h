// The listener events of one update pass of the scene, handed to the level script in one call.
//
// During the listener pass the listener manager adds one record per event; the batch is built
// directly on the Lua stack, as an array table (indexes from 1) of records
//
//     { type = 0, id = <listener id>, entity = "<entity id>", flag = 1 entered | 2 left }
//
// and the flush right after the pass calls the level script's "updateScene" with the script
// object and the batch. A pass that adds nothing makes no call. Between passes the batch is
// empty and the stack holds nothing of it.
//
// The state is the scene's (the level's scripting manager's); the script object's proxy tells
// whether it is still open, and every operation checks that before it touches the stack, so a
// closed state is a LuaException rather than a use of freed memory.
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVELSCENE_LUABATCHREQUEST_H
#define LEVELSERVER_LEVELSCENE_LUABATCHREQUEST_H

#include "lua/LuaState.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

struct lua_State;

namespace LevelServer {

class LuaValueProxy;

class LuaBatchRequest : public virtual EngObject {
public:
    // `state` is the state that holds the level script object; it is not owned.
    LuaBatchRequest(lua_State* state, const eng::Handle<LuaValueProxy>& scriptObject);
    // Drops a batch still open on the stack.
    ~LuaBatchRequest() override;

    LuaBatchRequest(const LuaBatchRequest&) = delete;
    LuaBatchRequest& operator=(const LuaBatchRequest&) = delete;

    // Appends one record; the first record of a batch pushes the batch table. An empty script
    // object is the null-handle failure, a closed state a LuaException.
    void add(int32_t listenerId, const std::string& entityId, uint8_t flag);

    // With records pending: calls the level script's "updateScene" (script object, batch). A
    // LuaException (a failing or missing "updateScene", a closed state) is logged at Error on
    // "com.corvane.server.leveldata.LuaBatchRequest" as "LuaException\n<text>". In every case
    // the batch is empty afterwards and its table is off the stack; other exceptions pass.
    void flush();

    // Drops the pending records without calling the script: what a pass that failed before its
    // flush leaves must not reach the script with the next pass's records.
    void discard();

    int32_t getRecordCount() const { return m_recordCount; }
    const eng::Handle<LuaValueProxy>& getScriptObject() const { return m_scriptObject; }

private:
    // The state, after making sure that it is still open.
    lua_State* openState();
    void clear(bool stateOpen);

    LuaState m_luaState;
    eng::Handle<LuaValueProxy> m_scriptObject;
    int32_t m_recordCount;
    // Stack index of the batch table while records are pending.
    int m_batchIndex;
};

} // namespace LevelServer

#endif
