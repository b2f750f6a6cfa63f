// The typed reader a definition's read receives: the reader state's current table plus the loader
// bucket that loads the definitions it refers to (null for the small objects the state reads by
// itself, which must not read definition references). Every member looks its key up with the
// state's dotted lookup and leaves the state's table stack as it found it, also when it throws.
//
// "Absent" below: the key is missing or names an entry of the other kind. Collections are read
// from the elements named "1" to n, n being the number of entries of their table, and appended to
// the output, which is not cleared first.
#ifndef GAMECLIENT_LUA_LUAINPUTCAPSULE_H
#define GAMECLIENT_LUA_LUAINPUTCAPSULE_H

#include "lua/LuaException.h"
#include "lua/LuaReadable.h"
#include "lua/LuaState.h"
#include "resource/ResourceLoaderBucket.h"

#include <eng/Exception>
#include <eng/Handle>
#include <eng/Logger>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

// An enumeration's names with the value of each, as a definition file writes them.
struct LuaEnumTable {
    const char* const* names;
    const int* values;
    size_t count;
};

class LuaInputCapsule : public virtual EngObject {
public:
    LuaInputCapsule(LuaState& state, ResourceLoaderBucket* bucket) : m_state(state), m_bucket(bucket) {}

    LuaState& getState() { return m_state; }
    ResourceLoaderBucket* getBucket() const { return m_bucket; }

    // Absent: output unchanged, false.
    bool readString(const char* key, std::string& out) { return m_state.getString(key, out); }
    // Absent: output set to the default, false.
    bool readFloat(const char* key, float& out, float defaultValue);
    // strtol in base 10; absent: output set to the default, false.
    bool readInt(const char* key, int32_t& out, int32_t defaultValue);
    // True only for the text true; absent: output unchanged, false.
    bool readBool(const char* key, bool& out) { return m_state.getBool(key, out); }
    // The name looked up in the table; another name throws eng::IllegalArgumentException
    // "unknown enumeration value NAME". Absent: output unchanged, false.
    bool readEnum(const char* key, int& out, const LuaEnumTable& table);
    template <class E>
    bool readEnum(const char* key, E& out, const LuaEnumTable& table) {
        int value = static_cast<int>(out);
        const bool found = readEnum(key, value, table);
        out = static_cast<E>(value);
        return found;
    }

    // An object from the key's table; absent, from an empty table (its defaults), answering false.
    // A null key reads the object from the current table.
    template <class T>
    bool readNested(const char* key, T& value) {
        if (!key) {
            value.read(*this);
            return true;
        }
        const LuaValue* entry = m_state.find(key);
        const bool present = entry && entry->kind == LuaValue::Table;
        if (present)
            m_state.pushTable(key);
        else
            m_state.pushEmptyTable(key);
        LuaTableGuard guard(m_state);
        value.read(*this);
        return present;
    }
    // The same, into a new object with its defaults: the handle always holds one afterwards.
    template <class T>
    bool readNested(const char* key, eng::Handle<T>& value) {
        value = eng::Handle<T>(new T());
        return readNested(key, *value);
    }

    // A definition named by the key's text (loaded through the bucket) or embedded as its table
    // (made through the type registry, named `context`, or "embedded[<type path>]" without one).
    // Missing key: handle unchanged, false. A null result logs "failed to load CGO 'CONTEXT'"; a
    // name that leads back into a definition being loaded (a reference loop) is not loaded, and
    // the line names the loop.
    template <class T>
    bool readCGO(const char* key, eng::Handle<T>& out, const std::string& context) {
        const LuaValue* entry = m_state.find(key);
        if (!entry) return false;
        std::string loop;
        if (entry->kind == LuaValue::Literal) {
            const std::string name = entry->stringValue();
            if (!name.empty() && m_bucket) loop = m_bucket->referenceLoop(name);
            out = name.empty() || !m_bucket || !loop.empty() ? eng::Handle<T>() : m_bucket->loadCGO<T>(name);
        } else {
            m_state.pushTable(key);
            LuaTableGuard guard(m_state);
            out = AbstractCGOFactoryRegistry::instance().create<T>(context, m_state, m_bucket, context);
        }
        if (out) return true;
        failedToLoad(context, loop);
        return false;
    }

    // Lists. An element that throws an eng::Exception is logged ("error reading 'PATH' vector
    // element\n..."), removed, and ends the list; the answer is then still true.
    bool readStringList(const char* key, std::vector<std::string>& out);
    bool readTargetTypeList(const char* key, std::vector<int32_t>& out);
    template <class T>
    bool readList(const char* key, std::vector<T>& out) {
        return readElements(key, out, [this](const char* name, T& element) { readNested(name, element); });
    }
    template <class T>
    bool readList(const char* key, std::vector<eng::Handle<T> >& out) {
        return readElements(key, out, [this](const char* name, eng::Handle<T>& element) { readNested(name, element); });
    }

    // A map written keyed ({ open = { ... } }) or as pairs ({ [1] = { name = "open", info =
    // { ... } } }); the first value of a key stays. A failing element is logged and skipped.
    template <class V>
    bool readMap(const char* key, std::map<std::string, V>& out) {
        return readMap(key, out, [this](const char* field, V& value) { readNested(field, value); });
    }
    // The same with the values read by `readValue` (value field name, value), which starts from a
    // default-made value.
    template <class V, class ReadValue>
    bool readMap(const char* key, std::map<std::string, V>& out, ReadValue readValue) {
        const LuaValue* entry = m_state.find(key);
        if (!entry || entry->kind != LuaValue::Table) return false;
        m_state.pushTable(key);
        LuaTableGuard guard(m_state);
        std::vector<std::string> names;
        m_state.getFieldNames(names);
        if (names.empty()) return true;
        const bool pairs = names.front() == "1";
        for (const std::string& name : names) {
            std::string mapKey = name;
            std::string valueField = name;
            if (pairs) {
                m_state.pushTable(name);
                LuaTableGuard element(m_state);
                if (!pairFields(mapKey, valueField)) continue;
                readMapValue(out, mapKey, valueField, readValue);
            } else {
                readMapValue(out, mapKey, valueField, readValue);
            }
        }
        return true;
    }

    // A multimap of definitions, each element { cgo = ..., name = ... } or { foley = ...,
    // keyframe = ... } in that field order; duplicates are kept in order, a reference that fails to
    // load is kept as null. A wrong element is logged and skipped.
    template <class T>
    bool readMultimap(const char* key, std::multimap<std::string, eng::Handle<T> >& out) {
        return readMultimap(key, out, [this](const char* field, eng::Handle<T>& value) {
            readCGO(field, value, m_state.getPath());
        });
    }

    // The same with each element's value read by `readValue` (value field, value) from the
    // element's table, for values that are no definitions as well (a table of settings); an
    // element whose value fails to read is logged and skipped.
    template <class V, class ReadValue>
    bool readMultimap(const char* key, std::multimap<std::string, V>& out, ReadValue readValue) {
        const LuaValue* entry = m_state.find(key);
        if (!entry || entry->kind != LuaValue::Table) return false;
        m_state.pushTable(key);
        LuaTableGuard guard(m_state);
        std::vector<std::string> names;
        m_state.getFieldNames(names);
        for (const std::string& name : names) {
            m_state.pushTable(name);
            LuaTableGuard element(m_state);
            try {
                const char* valueField = nullptr;
                const char* keyField = nullptr;
                if (!multimapFields(valueField, keyField)) continue;
                std::string elementKey;
                m_state.getString(keyField, elementKey);
                V value = V();
                readValue(valueField, value);
                out.insert(std::make_pair(elementKey, value));
            } catch (const eng::Exception& e) {
                elementFailed("multimap", e);
            }
        }
        return true;
    }

private:
    LuaInputCapsule(const LuaInputCapsule&) = delete;
    LuaInputCapsule& operator=(const LuaInputCapsule&) = delete;

    template <class T, class ReadOne>
    bool readElements(const char* key, std::vector<T>& out, ReadOne readOne) {
        const LuaValue* entry = m_state.find(key);
        if (!entry || entry->kind != LuaValue::Table) return false;
        m_state.pushTable(key);
        LuaTableGuard guard(m_state);
        const size_t count = m_state.currentTable().size();
        for (size_t k = 1; k <= count; ++k) {
            const std::string name = std::to_string(k);
            out.push_back(T());
            try {
                readOne(name.c_str(), out.back());
            } catch (const eng::Exception& e) {
                out.pop_back();
                elementFailed("vector", e);
                break;
            }
        }
        return true;
    }

    template <class V, class ReadValue>
    void readMapValue(std::map<std::string, V>& out, const std::string& mapKey, const std::string& valueField,
                      ReadValue& readValue) {
        try {
            V value = V();
            readValue(valueField.c_str(), value);
            out.insert(std::make_pair(mapKey, value));
        } catch (const eng::Exception& e) {
            elementFailed("map", e);
        }
    }

    // The current element of a pair-form map: exactly two fields, one of them "name". Sets the
    // key and the other field's name; logs and answers false otherwise.
    bool pairFields(std::string& mapKey, std::string& valueField);
    // The current element of a multimap: its value and key fields; logs and answers false when
    // it has not two fields or not the two known pairs.
    bool multimapFields(const char*& valueField, const char*& keyField);
    // `loop`: the reference loop that refused the load, or empty.
    void failedToLoad(const std::string& context, const std::string& loop);
    void elementFailed(const char* kind, const eng::Exception& e);

    LuaState& m_state;
    ResourceLoaderBucket* const m_bucket;
};

} // namespace GameClient

#endif
