// Definition texts through the whole reader: the parser, every getter of the reader state on every
// table it can reach, the type registry with each registered type path put in as the "script",
// the text read as "config.secondaryUpgrade" with the upgrades it makes loaded over a base
// definition, and the text loaded through a loader bucket as the definition "fuzz" with the
// definitions it names (among them "fuzz.back", an FX that names "fuzz": a reference loop is
// refused where it closes, never loaded without end). Broken definitions are reported as LuaException or eng::IllegalArgumentException
// (an unknown enumeration name); anything else, a table stack left off its root, or a memory
// fault is a finding.
#include "FuzzSupport.h"

#include "cgo/CGO.h"
#include "cgo/MaterialCGO.h"
#include "cgo/ParticleConfigEmitter.h"
#include "cgo/RelicCGO.h"
#include "cgo/TargetingData.h"
#include "fx/WithdrawType.h"
#include "lua/LuaException.h"
#include "lua/LuaParser.h"
#include "lua/LuaReadable.h"
#include "lua/LuaState.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "util/GameTask.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace GameClient;

class MemoryDefinitions : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        const auto found = texts.find(name);
        if (found == texts.end()) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(found->second.c_str()));
    }
    std::map<std::string, std::string> texts;
};

eng::Handle<MemoryDefinitions>& definitions() {
    static eng::Handle<MemoryDefinitions> locator;
    return locator;
}

LuaStatePtr parse(const std::string& text, const std::string& name, ScriptingManager* owner) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    return LuaParser(owner, name, buffer).createState();
}

template <class F>
void expectReaderFailureOnly(F call) {
    try {
        call();
    } catch (const LuaException&) {
    } catch (const eng::IllegalArgumentException&) {
    }
}

// Every getter on every key of the current table, then the same inside each table, a few deep.
void walk(LuaState& state, int depth) {
    std::vector<std::string> names;
    state.getFieldNames(names);
    for (const std::string& name : names) {
        const char* key = name.c_str();
        std::string text;
        float number = 0;
        bool flag = false;
        int32_t value = 0;
        IceUtil::Time duration;
        glm::vec2 v2(0);
        glm::vec3 v3(0);
        eng::ColorRGBA colour;
        GameContract::AssetId id;
        state.getString(key, text);
        state.getFloat(key, number);
        state.getBool(key, flag);
        state.getTargetType(key, value);
        state.getDuration(duration);
        state.getVec2(key, v2);
        state.getVec3(key, v3);
        state.getColor(key, colour);
        state.getAssetType(value);
        state.getAssetId(key, id);
        eng::Handle<WithdrawType> withdraw;
        expectReaderFailureOnly([&] { state.getWithdrawType(withdraw); });
        eng::Handle<TargetArea> area;
        expectReaderFailureOnly([&] { state.getTargetArea(area); });
        eng::Handle<ParticleConfigEmitter> emitter;
        expectReaderFailureOnly([&] { state.getEmitter(emitter); });
        eng::Handle<RelicEffect> effect;
        expectReaderFailureOnly([&] { state.getRelicEffect(key, effect); });
        if (depth < 4) {
            const LuaValue* entry = state.find(key);
            if (entry && entry->kind == LuaValue::Table) {
                expectReaderFailureOnly([&] {
                    state.pushTable(key);
                    LuaTableGuard guard(state);
                    walk(state, depth + 1);
                });
            }
        }
    }
}

void checkRoot(const LuaState& state) {
    if (state.depth() != 1) fuzzsupport::fail("a table stack left off its root");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    eng::configureLogging(std::map<std::string, std::string>{{"log4j.logger", "OFF"}});
    definitions() = new MemoryDefinitions();
    eng::ResourceLocatorTool::prependLocator(ResourceLocation::CGO.kind, definitions());
    // The material definitions work on the shared material types, built from the project's
    // shader texts (read, never compiled: there is no GL here).
    eng::ResourceLocatorTool::addLocator(ResourceLocation::Shader.kind,
                                         new eng::DirectoryResourceLocator(THQ_SHADER_DIR));
    MaterialCGO::initialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    eng::Handle<ScriptingManager> manager(new ScriptingManager());

    LuaStatePtr state = parse(text, "fuzz", manager.get());
    walk(*state, 0);
    checkRoot(*state);

    // Each registered class over the text's parameters.
    const std::vector<std::string> paths = AbstractCGOFactoryRegistry::instance().getTypePaths();
    for (const std::string& path : paths) {
        LuaStatePtr typed = parse(text, "fuzz", manager.get());
        const std::string scriptText = "{ s = \"" + path + "\" }";
        LuaStatePtr script = parse(scriptText, "script", manager.get());
        const LuaValue* scriptEntry = script->find("s");
        typed->setField(*script, "script", 6, scriptEntry->text.start, scriptEntry->text.length);
        expectReaderFailureOnly([&] { AbstractCGOFactoryRegistry::instance().create<CGO>("", *typed, nullptr, "fuzz"); });
        checkRoot(*typed);
    }

    // The text as the list of secondary upgrades, over a base definition that has something to
    // override.
    MemoryDefinitions& texts = *definitions();
    texts.texts.clear();
    texts.texts["config.secondaryUpgrade"] = text;
    std::set<std::string> names;
    expectReaderFailureOnly([&] { manager->loadSecondaryUpgrades(names); });
    int loaded = 0;
    for (const std::string& name : names) {
        if (++loaded > 8) break;
        expectReaderFailureOnly([&] {
            const std::string base = name.substr(0, name.rfind('.')) + ".01";
            texts.texts[base] = "{ script = \"cgo/fx/node\", parameters = { health = 1, fx = { scale = 1 }, "
                                "tags = { [1] = \"a\" } } }";
            checkRoot(*manager->loadCGOByName(name));
        });
    }

    // The text as a definition that a level loads, with what it names. The bucket is open on the
    // thread that made its manager, so each definition loads its dependencies and finishes at once.
    texts.texts.clear();
    texts.texts["fuzz"] = text;
    texts.texts["fuzz.back"] = "{ script = \"cgo/fx/node\", parameters = { children = { [1] = { cgo = \"fuzz\", "
                               "name = \"start\" } } } }";
    ResourceServices services;
    services.mainQueue = new GameTaskQueue;
    services.definitions = manager;
    {
        const eng::Handle<ResourceManager> resources(new ResourceManager(services));
        const ResourceLoaderBucketPtr bucket = resources->createBucket();
        expectReaderFailureOnly([&] {
            bucket->loadCGO<CGO>("fuzz");
            bucket->loadCGO<CGO>("fuzz.back");
        });
    }
    services.mainQueue->destroy();
    return 0;
}
