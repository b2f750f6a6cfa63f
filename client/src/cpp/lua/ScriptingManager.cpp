/*
 * Loads definition texts, merges their parents and hands the result to the factory registry.
 * Loading is recursive: a text is parsed, its parent is loaded the same way and merged in, and
 * overrides come last. A virtual source has no text of its own but names a base definition and a
 * list of overrides. loadSecondaryUpgrades makes such sources from a configuration and registers a
 * locator for them, so it has to run before those names can be opened.
 */
#include "lua/ScriptingManager.h"

#include "lua/LuaParser.h"
#include "resource/ResourceLocation.h"

#include <eng/Format>
#include <eng/ResourceLocatorTool>

#include <algorithm>
#include <cstring>

namespace GameClient {

namespace {

eng::Logger scriptingManagerLogger("com.corvane.client.lua.ScriptingManager", __FILE__);

// The ids "a" and "b" with the last id "c" give "a > b > c".
std::string joined(const std::vector<std::string>& chain, const std::string& last) {
    std::string text;
    for (const std::string& id : chain) text += id + " > ";
    return text + last;
}

} // namespace

// Kind and name make up the identity; the base name and the overrides are not compared.
bool VirtualResourceSource::equals(const eng::ResourceSource& other) const {
    return other.getKind() == KIND_CACHED && other.getName() == m_name;
}

bool VirtualResourceSource::lessThan(const eng::ResourceSource& other) const {
    if (getKind() != other.getKind()) return getKind() < other.getKind();
    return m_name < other.getName();
}

eng::Handle<eng::ResourceSource> VirtualResourceLocator::locateResource(const std::string& name) {
    const auto found = m_sources.find(name);
    return found == m_sources.end() ? eng::Handle<eng::ResourceSource>() : eng::Handle<eng::ResourceSource>(found->second);
}

void VirtualResourceLocator::add(const eng::Handle<VirtualResourceSource>& source) {
    m_sources.insert(std::make_pair(source->getName(), source));
}

ScriptingManager::ScriptingManager() {}

ScriptingManager::~ScriptingManager() {
    // The locator is registered by loadSecondaryUpgrades; if that never ran, there is nothing to
    // remove.
    if (m_virtualLocator) eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, m_virtualLocator);
}

LuaStatePtr ScriptingManager::loadCGOByName(const std::string& name) {
    return loadCGO(name, ResourceLocation::CGO.open(name));
}

LuaStatePtr ScriptingManager::loadCGO(const std::string& name, const eng::Handle<eng::ResourceSource>& source) {
    const eng::Handle<VirtualResourceSource> virtualSource = eng::dynamicHandleCast<VirtualResourceSource>(source);
    // A virtual source starts the chain with its base, because that is the text to be read: if
    // "x.02" is built on "x.01", a parent entry naming "x.01" is already a loop.
    std::vector<std::string> chain{virtualSource ? virtualSource->getBaseName() : name};
    return loadCGO(name, source, chain);
}

LuaStatePtr ScriptingManager::loadCGO(const std::string& name, const eng::Handle<eng::ResourceSource>& given,
                                      std::vector<std::string>& chain) {
    eng::Handle<eng::ResourceSource> source = given;
    const eng::Handle<VirtualResourceSource> virtualSource = eng::dynamicHandleCast<VirtualResourceSource>(source);
    // Only the source is swapped; the state and the messages keep the virtual name.
    if (virtualSource) source = ResourceLocation::CGO.open(virtualSource->getBaseName());
    if (!source) throw LuaException(__FILE__, __LINE__, eng::formatString("%s: missing resource", name));

    try {
        LuaParser parser(this, name, source->readAll(false));
        // The parser goes on past its errors, so a damaged text would otherwise look clean.
        if (parser.errorCount() > 0)
            ENG_LOG_ERROR(scriptingManagerLogger, "%s: %d errors in the definition text", name, parser.errorCount());
        LuaStatePtr state = parser.createState();

        const LuaValue* parent = state->find("parent");
        if (parent) {
            const std::string parentId = parent->kind == LuaValue::Literal ? parent->stringValue() : std::string();
            if (std::find(chain.begin(), chain.end(), parentId) != chain.end())
                throw LuaException(__FILE__, __LINE__,
                                   eng::formatString("looping parent chain: %s", joined(chain, parentId)));
            // Taken off again after the load, so the chain is left as it was found. A throw skips
            // the pop, which does no harm because the whole load is then given up.
            chain.push_back(parentId);
            // The prefix grows with each generation: the grandparent of "a" appears in messages as
            // "parent:parent:a".
            LuaStatePtr parentState = loadCGO("parent:" + name, ResourceLocation::CGO.open(parentId), chain);
            chain.pop_back();
            state->mergeParent(*parentState);
        }

        // After the merge, so that an override can reach inherited fields and wins over them.
        if (virtualSource) {
            state->pushTable("parameters");
            LuaTableGuard guard(*state);
            applyOverrides(*state, *virtualSource->getOverrides());
        }
        return state;
    } catch (const LuaException& e) {
        // Each level of the recursion catches and rethrows, so one error in a grandparent is
        // logged once for every level above it.
        ENG_LOG_ERROR(scriptingManagerLogger, "loadCGO\n%s", e);
        throw;
    }
}

// Entries are looked up by number, so they apply in the order 1, 2, 3 whatever their order in the
// text, and a later one wins over an earlier one for the same field. A gap or a table is passed
// over.
void ScriptingManager::applyOverrides(LuaState& state, const LuaState& overrides) {
    const std::vector<LuaValue>& entries = overrides.currentTable();
    for (size_t k = 1; k <= entries.size(); ++k) {
        const std::string key = std::to_string(k);
        const LuaValue* entry = overrides.find(key.c_str(), key.size());
        if (!entry || entry->kind != LuaValue::Literal) continue;
        applyOverride(state, overrides, entry->text);
    }
}

void ScriptingManager::applyOverride(LuaState& state, const LuaState& overrides, const LuaText& text) {
    const char* begin = text.start;
    const char* end = text.start + text.length;
    // The first equals sign splits path from value, so the value may hold more of them; a text
    // without one changes nothing.
    const char* equals = static_cast<const char*>(std::memchr(begin, '=', text.length));
    if (!equals) return;
    const char* value = equals + 1;
    size_t valueLength = static_cast<size_t>(end - value);
    if (valueLength >= 2 && value[0] == '\\' && value[1] == '"') {
        // A quoted value written inside a quoted string: \"text\" stands for text.
        valueLength = valueLength >= 4 ? valueLength - 4 : 0;
        value += valueLength ? 2 : 0;
    }

    // Every part of the path before the last enters a table; the last is set, or for name[key]
    // enters name and sets key.
    size_t entered = 0;
    // Holds the counter by reference, so when a pushTable further along the path throws, just the
    // tables entered so far are left.
    struct Leave {
        LuaState& state;
        size_t& count;
        ~Leave() {
            for (size_t i = 0; i < count; ++i) state.popTable();
        }
    } leave{state, entered};
    const char* part = begin;
    // For "a.b.c=1" this enters a, then b, and stops with part at "c". The search ends at the
    // equals sign, so dots in a value such as 0.5 do not count.
    for (const char* dot; (dot = static_cast<const char*>(std::memchr(part, '.', equals - part)));) {
        // Copied: a view's length of 0 would ask pushTable for a terminated name.
        state.pushTable(std::string(part, static_cast<size_t>(dot - part)));
        ++entered;
        part = dot + 1;
    }
    const size_t lastLength = static_cast<size_t>(equals - part);
    const char* open = static_cast<const char*>(std::memchr(part, '[', lastLength));
    if (open) {
        const char* close = static_cast<const char*>(std::memchr(open, ']', equals - open));
        if (!close) {
            ENG_LOG_WARN(scriptingManagerLogger, "override `%s' has no closing `]'; skipped", std::string(begin, text.length));
            return;
        }
        // "sizes[2]=7" enters sizes and sets its entry "2".
        state.pushTable(std::string(part, static_cast<size_t>(open - part)));
        ++entered;
        // Key and value are passed as pointers into the overrides' text, not as temporary strings,
        // because setField stores views of them.
        state.setField(overrides, open + 1, static_cast<size_t>(close - open - 1), value, valueLength);
    } else {
        state.setField(overrides, part, lastLength, value, valueLength);
    }
}

eng::Handle<CGO> ScriptingManager::createCGO(ResourceLoaderBucket* bucket, const std::string& name,
                                             const eng::Handle<eng::ResourceSource>& source) {
    try {
        LuaStatePtr state = loadCGO(name, source);
        return AbstractCGOFactoryRegistry::instance().create<CGO>(name, *state, bucket, name);
    } catch (const eng::Exception& e) {
        // An unknown enumeration name and the like are a broken definition as much as a
        // LuaException is: nothing escapes onto the loader's thread.
        ENG_LOG_ERROR(scriptingManagerLogger, "LuaException creating CGO. id='%s'\n%s", name, e);
        return eng::Handle<CGO>();
    }
}

void ScriptingManager::loadSecondaryUpgrades(std::set<std::string>& names) {
    // An earlier locator goes first, so names from a previous call stop resolving through it. The
    // new one is registered before the configuration is read and stays, empty, when there is none.
    if (m_virtualLocator) eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, m_virtualLocator);
    m_virtualLocator = new VirtualResourceLocator();
    eng::ResourceLocatorTool::addLocator(ResourceLocation::CGO.kind, m_virtualLocator);

    try {
        eng::Handle<eng::ResourceSource> source = ResourceLocation::CGO.open("config.secondaryUpgrade");
        if (!source) return;
        LuaParser parser(this, "config.secondaryUpgrade", source->readAll(false));
        if (parser.errorCount() > 0)
            ENG_LOG_ERROR(scriptingManagerLogger, "%s: %d errors in the definition text", "config.secondaryUpgrade", parser.errorCount());
        LuaStatePtr state = parser.createState();
        std::vector<std::string> bases;
        state->getFieldNames(bases);
        for (const std::string& baseId : bases) {
            // "character.hero.01" has the stem "character.hero", and its levels 1 and 2 become
            // "character.hero.02" and "character.hero.03": the base itself is the first step.
            const size_t dot = baseId.rfind('.');
            if (dot == std::string::npos) {
                ENG_LOG_WARN(scriptingManagerLogger, "secondary upgrade `%s' has no number to count from; skipped", baseId);
                continue;
            }
            const std::string stem = baseId.substr(0, dot);
            state->pushTable(baseId);
            LuaTableGuard base(*state);
            const size_t levels = state->currentTable().size();
            for (size_t k = 1; k <= levels; ++k) {
                // A level that is not a table throws and ends the loading; sources added before it
                // stay in the locator.
                state->pushTable(std::to_string(k));
                LuaTableGuard level(*state);
                const std::string name = eng::formatString("%s.0%d", stem, static_cast<int>(k + 1));
                // Cloned while the level's table is the current one, so the clone's root is that
                // level's override list, which is where applyOverrides starts. The clone also
                // keeps the text buffers when this state is gone.
                m_virtualLocator->add(new VirtualResourceSource(name, baseId, state->clone()));
                // Other names are registered as well but not reported to the caller.
                if (name.compare(0, 9, "character") == 0) names.insert(name);
            }
        }
    } catch (const LuaException& e) {
        ENG_LOG_ERROR(scriptingManagerLogger, "loadCGO\n%s", e);
        throw;
    }
}

} // namespace GameClient
