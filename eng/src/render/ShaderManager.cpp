/*
 * Caches shader sources by resource and linked programs by their pair of instances, until
 * clearCaches empties both maps. A source is scanned for the define names it tests, and a bit mask
 * over those names picks the instance, which is compiled on first request. Two instances then go
 * to getProgram, which links them on a miss. The maps carry no lock, so calls must not overlap.
 */
#include <eng/ShaderManager>

#include <eng/Logger>
#include <eng/PrecompileDB>
#include <eng/ShaderNames>

#include <functional>
#include <utility>

static eng::Logger shaderManagerLogger("com.corvane.eng.ShaderManager", __FILE__);

namespace eng {

namespace {

typedef std::pair<ShaderInstance*, ShaderInstance*> InstancePair;

struct InstancePairLess {
    bool operator()(const InstancePair& a, const InstancePair& b) const {
        // std::less gives a total order for unrelated pointers, which the built-in < does not
        // promise.
        std::less<const void*> less;
        if (a.first != b.first) return less(a.first, b.first);
        return less(a.second, b.second);
    }
};

typedef std::map<Handle<ResourceSource>, Handle<ShaderSource> > SourceCache;
typedef std::map<InstancePair, Handle<ShaderProgram>, InstancePairLess> ProgramCache;

// A local static exists from its first use, so other units' static initialisers can call in.
SourceCache& sources() {
    static SourceCache cache;
    return cache;
}

ProgramCache& programs() {
    static ProgramCache cache;
    return cache;
}

Handle<ShaderSource> findOrCreate(ShaderType kind, const Handle<ResourceSource>& resource) {
    SourceCache::iterator it = sources().find(resource);
    if (it != sources().end()) return it->second;
    Handle<ShaderSource> source(new ShaderSource(kind, resource));
    sources()[resource] = source;
    return source;
}

} // namespace

ShaderSource::ShaderSource(ShaderType kind, const Handle<ResourceSource>& resource) : kind(kind), resource(resource) {
    const ByteBufferHandle text = resource->readAll(false);
    // The scan returns the names sorted and without duplicates, which fixes the bit each name has
    // in a mask.
    defineNames = scanShaderDefines(reinterpret_cast<const char*>(text->data()), text->limit());
    if (defineNames.size() > MAX_SWITCHED_DEFINES) {
        ENG_LOG_WARN(shaderManagerLogger, "%s tests %u define names; only the first %u can be switched", resource,
                     static_cast<unsigned>(defineNames.size()), static_cast<unsigned>(MAX_SWITCHED_DEFINES));
    }
}

ShaderInstance* ShaderSource::getDefaultInstance() {
    if (!defaultInstance) {
        defaultInstance = Handle<ShaderInstance>(new ShaderInstance(kind, this, std::string(), version));
        defaultInstance->compile();
    }
    return defaultInstance.get();
}

std::string ShaderSource::definesFor(uint32_t mask) const {
    std::string defines;
    // Names past the 32nd have no bit of their own; they are never switched on.
    for (std::size_t i = 0; i < defineNames.size() && i < MAX_SWITCHED_DEFINES; ++i) {
        // With names A, B, C a mask of 5 has bits 0 and 2 set and gives the lines for A and C.
        if (mask & (1u << i)) defines += "#define " + defineNames[i] + "\n";
    }
    return defines;
}

ShaderInstance* ShaderSource::getInstance(uint32_t mask) {
    if (mask == 0) return getDefaultInstance();
    std::map<uint32_t, Handle<ShaderInstance> >::iterator it = instances.find(mask);
    if (it != instances.end()) return it->second.get();
    Handle<ShaderInstance> instance(new ShaderInstance(kind, this, definesFor(mask), version));
    instance->compile();
    // Stored only after compile returns, so a variant that throws leaves no entry and is tried
    // again.
    instances[mask] = instance;
    return instance.get();
}

Handle<ShaderSource> ShaderManager::loadSource(const Handle<ResourceSource>& resource) {
    if (!resource) return Handle<ShaderSource>();
    // A type other than frag is taken as a vertex shader.
    const ShaderType kind = resource->getType() == "frag" ? ShaderType::Fragment : ShaderType::Vertex;
    return findOrCreate(kind, resource);
}

Handle<ShaderSource> ShaderManager::sourceFromString(const char* text, ShaderType kind) {
    return findOrCreate(kind, Handle<ResourceSource>(new StringResourceSource(text)));
}

Handle<ShaderProgram> ShaderManager::getProgram(ShaderInstance* vertexInstance, ShaderInstance* fragmentInstance) {
    // Keyed by address; the program takes handles to both instances, which keeps those addresses
    // from being reused while the entry lives.
    const InstancePair key(vertexInstance, fragmentInstance);
    ProgramCache::iterator it = programs().find(key);
    if (it != programs().end()) return it->second;
    Handle<ShaderProgram> program(
        new ShaderProgram(Handle<ShaderInstance>(vertexInstance), Handle<ShaderInstance>(fragmentInstance)));
    program->link();
    // link throws on failure, so only linked programs get into the cache and the recording.
    programs()[key] = program;
    PrecompileDB& database = PrecompileDB::global();
    if (database.isRecording()) {
        database.addProgram(Handle<ShaderInstance>(vertexInstance), Handle<ShaderInstance>(fragmentInstance));
    }
    return program;
}

void ShaderManager::clearCaches() {
    programs().clear();
    sources().clear();
}

std::size_t ShaderManager::sourceCount() { return sources().size(); }

std::size_t ShaderManager::programCount() { return programs().size(); }

} // namespace eng
