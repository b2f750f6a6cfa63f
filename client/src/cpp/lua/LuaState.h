// The parsed form of one definition, ready to be read: the tree the parser built and a stack of
// the tables a reader has entered, with their names. Readers call the getters for fields of the
// current table (dotted keys reach into nested tables), enter sub-tables with pushTable and leave
// them with popTable, always through a LuaTableGuard so that an exception leaves the stacks as
// they were. Inheritance and overrides change the tree in place before anyone reads it.
//
// A state is used by one thread at a time.
#ifndef GAMECLIENT_LUA_LUASTATE_H
#define GAMECLIENT_LUA_LUASTATE_H

#include "lua/LuaParser.h"

#include <eng/Buffer>
#include <eng/ColorRGBA>
#include <eng/Handle>

#include <GameContract/Asset.h>
#include <IceUtil/Time.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

class ParticleConfigEmitter;
class RelicEffect;
class ScriptingManager;
class TargetArea;
class WithdrawType;

class LuaState : public virtual EngObject {
public:
    // From a parse: the definition's name, its text and the top-level entries.
    LuaState(ScriptingManager* owner, const std::string& name, const eng::ByteBufferHandle& text,
             const std::vector<LuaValue>& root);
    ~LuaState() override;

    // A new state whose root is a copy of the current table, named after this definition; it
    // keeps the same text buffers.
    eng::Handle<LuaState> clone() const;

    // Enters the table named (possibly dotted) in the current table; a length of 0 means the
    // whole name. LuaException "no field `NAME'" when it is missing or a literal.
    void pushTable(const char* name, size_t length = 0);
    void pushTable(const std::string& name) { pushTable(name.c_str(), name.size()); }
    // Enters a shared, always empty table under the name: a reader then sees its defaults only.
    void pushEmptyTable(const std::string& name);
    void popTable();
    // The entered names joined by ".", starting with the definition's name.
    std::string getPath() const;
    size_t depth() const { return m_tableStack.size(); }

    // Sets a literal of the current table to a view of the source state's text (whose buffers
    // this state keeps from now on; a new entry's name is a view too, so both point into them): a literal changes, a table is left as it is (Warn "cannot
    // setField `NAME'=`VALUE'"), a missing name is appended.
    void setField(const LuaState& source, const char* name, size_t nameLength, const char* value, size_t valueLength);
    // Keeps the other state's text buffers alive with this one.
    void addTextBuffers(const LuaState& other);
    // Inherits the parent's "parameters" into this definition's (entries the child lacks are
    // copied, tables merged recursively, a list, whose entries are numbered, never element by
    // element; a table with _dontInherit = true takes nothing) and the parent's "script" over the
    // child's; the child's "parent" entry is then hidden, so it is not merged twice.
    void mergeParent(const LuaState& parent);

    // Getters of the current table. Each answers true when it set its output; a missing key, or
    // an entry of the other kind, leaves the output and answers false unless said otherwise.
    bool getString(const char* key, std::string& out) const;
    // strtod of the raw text; text that starts with no number gives 0.
    bool getFloat(const char* key, float& out) const;
    // true only for the text true; any other literal gives false, and the answer is true.
    bool getBool(const char* key, bool& out) const;
    // "NONE" 0 ... "DIRECTION" 7; any other text gives 0.
    bool getTargetType(const char* key, int32_t& out) const;
    // "duration" in seconds.
    bool getDuration(IceUtil::Time& out) const;
    // A table of exactly 2, 3 or 4 entries, read from the entries "1" to "4"; a table of another
    // size logs "vec2 encoded incorrectly" (...) and leaves the output. A component whose entry
    // is missing keeps its value.
    bool getVec2(const char* key, glm::vec2& out);
    bool getVec3(const char* key, glm::vec3& out);
    bool getColor(const char* key, eng::ColorRGBA& out);
    // Appends the raw names of every entry of the current table, in order.
    void getFieldNames(std::vector<std::string>& out) const;
    // "type" by the asset type names ("TEXTURE" 1; an unknown name 0); missing or a table sets
    // UNKNOWN (8) and answers false.
    bool getAssetType(int32_t& out) const;
    // A table with "name" and "type"; missing or a literal sets the type UNKNOWN and answers
    // false; otherwise the answer of getAssetType.
    bool getAssetId(const char* key, GameContract::AssetId& out);

    // "withdrawType": the first of its tables "self", "external", "time" and "keyframe" (in this
    // order) makes a withdraw type of that kind, which reads that table. False with the output
    // unchanged when "withdrawType" is missing or a literal, or names none of the four (Warn).
    // Defined with the withdraw type (fx/WithdrawType.cpp).
    bool getWithdrawType(eng::Handle<WithdrawType>& out);
    // "targetArea": a table of exactly one entry naming a registered kind ("angle", "area",
    // "wedge", "direct") whose table holds its parameters; anything else throws LuaException.
    // Defined with the target areas (cgo/TargetingData.cpp).
    bool getTargetArea(eng::Handle<TargetArea>& out);
    // "emitter": a table of exactly one entry naming a registered shape ("Box", "Rectangle",
    // "Ring", "Sphere", "Point", "Mesh") whose table holds its keys. False with the output
    // unchanged when "emitter" is missing, a literal, or of another size; an unknown shape throws
    // LuaException. Defined with the shapes (cgo/ParticleConfigEmitter.cpp).
    bool getEmitter(eng::Handle<ParticleConfigEmitter>& out);
    // The relic effect under the key: a table of exactly one entry naming a registered kind whose
    // table holds its keys. False with the output unchanged when the key is missing or a literal;
    // any other shape, or an unknown kind, throws LuaException "relic effect type invalid".
    // Defined with the effects (cgo/RelicCGO.cpp).
    bool getRelicEffect(const char* key, eng::Handle<RelicEffect>& out);

    // The entry of the current table named by the key, or null.
    const LuaValue* find(const char* key) const;
    const LuaValue* find(const char* key, size_t length) const;
    std::vector<LuaValue>& currentTable() { return *m_tableStack.back(); }
    const std::vector<LuaValue>& currentTable() const { return *m_tableStack.back(); }
    std::vector<LuaValue>& getRoot() { return m_root; }

    ScriptingManager* getOwner() const { return m_owner; }
    // The definition's name: the first entry of the name stack.
    const std::string& getName() const { return m_nameStack.front(); }

private:
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Enters the table of the key and reads `count` components into `out`; see getVec2.
    bool getComponents(const char* key, float* out, size_t count, const char* message);
    void mergeParameters(const LuaState& parent);

    ScriptingManager* const m_owner;
    // Held once each, by identity.
    std::vector<eng::ByteBufferHandle> m_textBuffers;
    std::vector<LuaValue> m_root;
    std::vector<std::vector<LuaValue>*> m_tableStack;
    std::vector<std::string> m_nameStack;
};
typedef eng::Handle<LuaState> LuaStatePtr;

// Leaves the table entered just before it was made, when it goes out of scope.
class LuaTableGuard {
public:
    explicit LuaTableGuard(LuaState& state) : m_state(state) {}
    ~LuaTableGuard() { m_state.popTable(); }
    LuaTableGuard(const LuaTableGuard&) = delete;
    LuaTableGuard& operator=(const LuaTableGuard&) = delete;

private:
    LuaState& m_state;
};

} // namespace GameClient

#endif
