/*
 * Holds a definition's tree and moves through it with two parallel stacks, one of table pointers
 * and one of names, whose first entries are the root and the definition's name. The getters look a
 * key up in the table on top, so what they answer depends on what has been entered. Inheritance
 * and overrides edit the same tree in place. Names and literals are views into text buffers, so an
 * operation that brings in entries from another state also takes over that state's buffers.
 */
#include "lua/LuaState.h"

#include "lua/LuaException.h"
#include "util/Utils.h"

#include <GameContract/AssetPath.h>

#include <eng/Format>
#include <eng/Logger>

#include <algorithm>
#include <cstring>

namespace GameClient {

namespace {

eng::Logger luaStateLogger("com.corvane.client.lua.LuaState", __FILE__);

// What pushEmptyTable enters; never changed.
std::vector<LuaValue>& emptyTable() {
    // The reference is not const because the table stack holds non-const pointers; a write through
    // it would show up in every state that enters this table.
    static std::vector<LuaValue> empty;
    return empty;
}

const int32_t ASSET_UNKNOWN = 8;

// The first entry whose name is exactly `name`: no dotted lookup, since inherited names are
// matched as they are written.
LuaValue* findExact(std::vector<LuaValue>& list, const LuaText& name) {
    for (LuaValue& entry : list) {
        // The pointer goes into the list itself and holds only until the list grows.
        if (entry.name.equals(name.start, name.length)) return &entry;
    }
    return nullptr;
}

// "12" is numbered and "1a" is not; an entry without a name counts as numbered too.
bool isNumbered(const LuaText& name) {
    if (name.empty()) return true;
    for (uint32_t i = 0; i < name.length; ++i) {
        if (name.start[i] < '0' || name.start[i] > '9') return false;
    }
    return true;
}

// Fills gaps in the child and leaves the child's own literals alone. Parent {a=1, b={c=2, d=3}}
// and child {b={c=5}} give {b={c=5, d=3}, a=1}. Where one side has a table and the other a
// literal, the child's entry stays whole.
void inherit(const std::vector<LuaValue>& parent, std::vector<LuaValue>& child) {
    // Looked up in the child at each level of the recursion, so a nested table can refuse
    // inheritance while the tables around it accept it.
    const LuaValue* dontInherit = LuaValue::find(child, "_dontInherit", 12);
    if (dontInherit && dontInherit->kind == LuaValue::Literal && dontInherit->text.equals("true", 4)) return;
    for (const LuaValue& entry : parent) {
        // A list is never merged element by element: its numbered entries end the inheritance.
        if (isNumbered(entry.name)) break;
        // Searched anew for each parent entry, because the push_back below may move the child's
        // entries and make an earlier pointer invalid.
        LuaValue* own = findExact(child, entry.name);
        if (!own) {
            child.push_back(entry);
        } else if (own->kind == LuaValue::Table && entry.kind == LuaValue::Table) {
            inherit(entry.children, own->children);
        }
    }
}

} // namespace

LuaState::LuaState(ScriptingManager* owner, const std::string& name, const eng::ByteBufferHandle& text,
                   const std::vector<LuaValue>& root)
    : m_owner(owner), m_root(root) {
    if (text) m_textBuffers.push_back(text);
    // The stack points at this object's own member, which is why a state cannot be copied member
    // by member and clone builds a new one.
    m_tableStack.push_back(&m_root);
    m_nameStack.push_back(name);
}

LuaState::~LuaState() {}

eng::Handle<LuaState> LuaState::clone() const {
    // No text is passed because the whole buffer list is copied next; the copied entries still
    // point into those buffers.
    eng::Handle<LuaState> copy(new LuaState(m_owner, getName(), eng::ByteBufferHandle(), currentTable()));
    copy->m_textBuffers = m_textBuffers;
    return copy;
}

void LuaState::pushTable(const char* name, size_t length) {
    // With a length of 0 the name must be null-terminated, since it is measured here.
    if (length == 0) length = std::strlen(name);
    LuaValue* entry = LuaValue::find(currentTable(), name, length);
    if (!entry || entry->kind != LuaValue::Table)
        throw LuaException(__FILE__, __LINE__, eng::formatString("no field `%s'", std::string(name, length)));
    // Points at the entry's own children, so changes made inside land in the tree. Adding entries
    // to an enclosing table in the meantime could move this one and leave the pointer dangling.
    m_tableStack.push_back(&entry->children);
    // A dotted name is pushed as one entry, so a single popTable leaves it again.
    m_nameStack.push_back(std::string(name, length));
}

void LuaState::pushEmptyTable(const std::string& name) {
    m_tableStack.push_back(&emptyTable());
    m_nameStack.push_back(name);
}

void LuaState::popTable() {
    // The root and the definition's name always stay.
    if (m_tableStack.size() <= 1) return;
    m_tableStack.pop_back();
    m_nameStack.pop_back();
}

std::string LuaState::getPath() const {
    std::string path;
    for (const std::string& name : m_nameStack) {
        if (!path.empty()) path += '.';
        path += name;
    }
    return path;
}

void LuaState::addTextBuffers(const LuaState& other) {
    for (const eng::ByteBufferHandle& buffer : other.m_textBuffers) {
        // setField comes here for every override, so without this check the same buffer would be
        // added again each time.
        const bool held = std::any_of(m_textBuffers.begin(), m_textBuffers.end(),
                                      [&](const eng::ByteBufferHandle& mine) { return mine.get() == buffer.get(); });
        if (!held) m_textBuffers.push_back(buffer);
    }
}

void LuaState::mergeParent(const LuaState& parent) {
    // Before the merge, as the inherited entries are views into the parent's text.
    addTextBuffers(parent);
    mergeParameters(parent);
    // Hidden whatever the merge took, so that the type registry does not merge it once more.
    if (LuaValue* parentEntry = LuaValue::find(currentTable(), "parent", 6)) parentEntry->name = LuaText();
}

// The parent is read from its root and the child from its current table, so a definition embedded
// deep in another one can inherit as well. If either side has no "parameters" table, nothing is
// merged and the child's "script" stays too.
void LuaState::mergeParameters(const LuaState& parent) {
    const LuaValue* parentParameters = LuaValue::find(parent.m_root, "parameters", 10);
    LuaValue* parameters = LuaValue::find(currentTable(), "parameters", 10);
    if (!parentParameters || parentParameters->kind != LuaValue::Table || !parameters ||
        parameters->kind != LuaValue::Table)
        return;
    inherit(parentParameters->children, parameters->children);

    // The parent's type path always wins.
    const LuaValue* parentScript = LuaValue::find(parent.m_root, "script", 6);
    if (!parentScript || parentScript->kind != LuaValue::Literal) return;
    if (LuaValue* script = LuaValue::find(currentTable(), "script", 6)) {
        script->kind = LuaValue::Literal;
        script->text = parentScript->text;
        // The child's "script" may have been a table; as a literal it must not keep the old
        // entries.
        script->children.clear();
    } else {
        currentTable().push_back(*parentScript);
    }
}

void LuaState::setField(const LuaState& source, const char* name, size_t nameLength, const char* value,
                        size_t valueLength) {
    addTextBuffers(source);
    LuaValue* entry = LuaValue::find(currentTable(), name, nameLength);
    const LuaText text(value, static_cast<uint32_t>(valueLength));
    if (!entry) {
        LuaValue added;
        added.kind = LuaValue::Literal;
        added.name = LuaText(name, static_cast<uint32_t>(nameLength));
        added.text = text;
        currentTable().push_back(added);
    } else if (entry->kind == LuaValue::Literal) {
        entry->text = text;
    } else {
        ENG_LOG_WARN(luaStateLogger, "cannot setField `%s'=`%s'", std::string(name, nameLength), std::string(value, valueLength));
    }
}

const LuaValue* LuaState::find(const char* key) const { return find(key, std::strlen(key)); }

const LuaValue* LuaState::find(const char* key, size_t length) const {
    return LuaValue::find(currentTable(), key, length);
}

bool LuaState::getString(const char* key, std::string& out) const {
    const LuaValue* entry = find(key);
    if (!entry || entry->kind != LuaValue::Literal) return false;
    out = entry->stringValue();
    return true;
}

bool LuaState::getFloat(const char* key, float& out) const {
    const LuaValue* entry = find(key);
    if (!entry || entry->kind != LuaValue::Literal) return false;
    out = static_cast<float>(luaTextToDouble(entry->text));
    return true;
}

bool LuaState::getBool(const char* key, bool& out) const {
    const LuaValue* entry = find(key);
    if (!entry || entry->kind != LuaValue::Literal) return false;
    out = entry->text.equals("true", 4);
    return true;
}

bool LuaState::getTargetType(const char* key, int32_t& out) const {
    const LuaValue* entry = find(key);
    if (!entry || entry->kind != LuaValue::Literal) return false;
    out = parseTargetKind(entry->stringValue());
    return true;
}

bool LuaState::getDuration(IceUtil::Time& out) const {
    const LuaValue* entry = find("duration");
    if (!entry || entry->kind != LuaValue::Literal) return false;
    // The text is in seconds: "0.25" becomes 250000 microseconds, and any fraction of a
    // microsecond is cut off.
    out = IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(luaTextToDouble(entry->text) * 1000000.0));
    return true;
}

// The count may be at most 4, the size of the arrays below.
bool LuaState::getComponents(const char* key, float* out, size_t count, const char* message) {
    const LuaValue* entry = find(key);
    if (!entry || entry->kind != LuaValue::Table) return false;
    pushTable(key);
    LuaTableGuard guard(*this);
    // Only the number of entries is checked, not their names: a vec3 table with "1", "2" and "x"
    // passes, and the third component keeps the caller's value.
    if (currentTable().size() != count) {
        ENG_LOG_ERROR(luaStateLogger, "%s", message);
        return false;
    }
    static const char* const names[] = {"1", "2", "3", "4"};
    float values[4];
    std::copy(out, out + count, values);
    for (size_t i = 0; i < count; ++i) getFloat(names[i], values[i]);
    std::copy(values, values + count, out);
    return true;
}

bool LuaState::getVec2(const char* key, glm::vec2& out) {
    // Starts from the caller's values, so that a component without an entry comes back unchanged.
    float values[2] = {out.x, out.y};
    if (!getComponents(key, values, 2, "vec2 encoded incorrectly")) return false;
    out = glm::vec2(values[0], values[1]);
    return true;
}

bool LuaState::getVec3(const char* key, glm::vec3& out) {
    float values[3] = {out.x, out.y, out.z};
    if (!getComponents(key, values, 3, "vec3 encoded incorrectly")) return false;
    out = glm::vec3(values[0], values[1], values[2]);
    return true;
}

bool LuaState::getColor(const char* key, eng::ColorRGBA& out) {
    float values[4] = {out.r, out.g, out.b, out.a};
    if (!getComponents(key, values, 4, "ColorRGBA encoded incorrectly")) return false;
    out = eng::ColorRGBA(values[0], values[1], values[2], values[3]);
    return true;
}

void LuaState::getFieldNames(std::vector<std::string>& out) const {
    for (const LuaValue& entry : currentTable()) out.push_back(entry.name.str());
}

bool LuaState::getAssetType(int32_t& out) const {
    const LuaValue* entry = find("type");
    if (!entry || entry->kind != LuaValue::Literal) {
        out = ASSET_UNKNOWN;
        return false;
    }
    GameContract::AssetType type = GameContract::AssetType::MODEL;
    // An unknown name counts as found: the type becomes 0 and the answer is true, unlike a missing
    // entry.
    out = GameContract::parseAssetType(entry->stringValue(), type) ? static_cast<int32_t>(type) : 0;
    return true;
}

bool LuaState::getAssetId(const char* key, GameContract::AssetId& out) {
    const LuaValue* entry = find(key);
    if (!entry || entry->kind != LuaValue::Table) {
        out.type = static_cast<GameContract::AssetType>(ASSET_UNKNOWN);
        return false;
    }
    pushTable(key);
    LuaTableGuard guard(*this);
    // The answer depends on "type" alone, so the name may have been set even when false is
    // returned.
    getString("name", out.name);
    int32_t type = ASSET_UNKNOWN;
    const bool found = getAssetType(type);
    out.type = static_cast<GameContract::AssetType>(type);
    return found;
}

} // namespace GameClient
