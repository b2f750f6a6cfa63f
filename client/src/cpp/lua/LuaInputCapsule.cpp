/*
 * Reads numbers, enumeration names and lists from the reader state's current table, and supplies
 * the checks and log lines that the header's map, multimap and definition templates share. The two
 * field checks look at whatever table is current, so the templates push an element's table before
 * calling them. A wrong element shape is logged and answered with false so that its siblings are
 * still read, while an unknown enumeration name is thrown and left to the caller.
 */
#include "lua/LuaInputCapsule.h"

#include <eng/Format>

namespace GameClient {

namespace {
eng::Logger luaInputCapsuleLogger("com.corvane.client.lua.LuaInputCapsule", __FILE__);
}

bool LuaInputCapsule::readFloat(const char* key, float& out, float defaultValue) {
    if (m_state.getFloat(key, out)) return true;
    out = defaultValue;
    return false;
}

// Any literal counts as present, even one that is no number: "abc" stores 0, not the default, and
// 12.75 stores 12.
bool LuaInputCapsule::readInt(const char* key, int32_t& out, int32_t defaultValue) {
    const LuaValue* entry = m_state.find(key);
    if (!entry || entry->kind != LuaValue::Literal) {
        out = defaultValue;
        return false;
    }
    out = static_cast<int32_t>(luaTextToLong(entry->text));
    return true;
}

bool LuaInputCapsule::readEnum(const char* key, int& out, const LuaEnumTable& table) {
    std::string name;
    if (!m_state.getString(key, name)) return false;
    for (size_t i = 0; i < table.count; ++i) {
        if (name == table.names[i]) {
            out = table.values[i];
            return true;
        }
    }
    throw eng::IllegalArgumentException(__FILE__, __LINE__, eng::formatString("unknown enumeration value %s", name));
}

// When an element's number names nothing, or names a table, the empty string made by readElements
// stays in the list, so later elements keep their positions.
bool LuaInputCapsule::readStringList(const char* key, std::vector<std::string>& out) {
    return readElements(key, out, [this](const char* name, std::string& element) {
        const LuaValue* entry = m_state.find(name);
        if (entry && entry->kind == LuaValue::Literal) element = entry->stringValue();
    });
}

bool LuaInputCapsule::readTargetTypeList(const char* key, std::vector<int32_t>& out) {
    return readElements(key, out, [this](const char* name, int32_t& element) { m_state.getTargetType(name, element); });
}

bool LuaInputCapsule::pairFields(std::string& mapKey, std::string& valueField) {
    const std::vector<LuaValue>& fields = m_state.currentTable();
    if (fields.size() == 2) {
        for (size_t i = 0; i < 2; ++i) {
            if (fields[i].name.equals("name", 4)) {
                m_state.getString("name", mapKey);
                // 1 - i is the other field, so either order works: in { info = {...}, name =
                // "open" } the match is at 1 and field 0 gives "info".
                valueField = fields[1 - i].name.str();
                return true;
            }
        }
    }
    ENG_LOG_ERROR(luaInputCapsuleLogger, "map element doesn't have the required name/value pairs");
    return false;
}

bool LuaInputCapsule::multimapFields(const char*& valueField, const char*& keyField) {
    const std::vector<LuaValue>& fields = m_state.currentTable();
    if (fields.size() != 2) {
        ENG_LOG_ERROR(luaInputCapsuleLogger, "multimap element doesn't have the two fields");
        // Fewer than two fields cannot be matched; with more, the first two are.
        if (fields.size() < 2) return false;
    }
    // The value field comes first: the order matters.
    if (fields[0].name.equals("cgo", 3) && fields[1].name.equals("name", 4)) {
        valueField = "cgo";
        keyField = "name";
        return true;
    }
    if (fields[0].name.equals("foley", 5) && fields[1].name.equals("keyframe", 8)) {
        valueField = "foley";
        keyField = "keyframe";
        return true;
    }
    ENG_LOG_ERROR(luaInputCapsuleLogger, "multimap element doesn't have the required name/value pairs");
    return false;
}

void LuaInputCapsule::failedToLoad(const std::string& context, const std::string& loop) {
    if (loop.empty())
        ENG_LOG_ERROR(luaInputCapsuleLogger, "failed to load CGO '%s'", context);
    else
        ENG_LOG_ERROR(luaInputCapsuleLogger, "failed to load CGO '%s'\nlooping reference chain: %s", context, loop);
}

// Called from the templates' catch blocks after the failing read has restored the table stack, so
// for a vector the path is that of the list, not of the element.
void LuaInputCapsule::elementFailed(const char* kind, const eng::Exception& e) {
    ENG_LOG_ERROR(luaInputCapsuleLogger, "error reading '%s' %s element\n%s", m_state.getPath(), kind, e);
}

} // namespace GameClient
