// What reads itself from a definition table, and the registry that turns a definition text into an
// object of the right class. Each definition class registers a static factory under its type path
// ("cgo/fx/explosion") before main runs; a text's "script" entry names the path. Registration
// happens during static initialisation on one thread; afterwards the registry is only read, from
// any thread, and takes no lock.
#ifndef GAMECLIENT_LUA_LUAREADABLE_H
#define GAMECLIENT_LUA_LUAREADABLE_H

#include <eng/Handle>

#include <string>
#include <vector>

namespace GameClient {

class CGO;
class LuaInputCapsule;
class LuaState;
class ResourceLoaderBucket;

class LuaReadable : public virtual EngObject {
public:
    // Reads the object's fields from the capsule's current table; keys it does not find keep
    // their defaults.
    virtual void read(LuaInputCapsule& capsule) { (void)capsule; }
};

class AbstractCGOFactory {
public:
    virtual ~AbstractCGOFactory() {}
    // A new definition of the factory's class, named `name` (empty: "embedded[<type path>]") and
    // read from the state's "parameters", then added to the bucket (when there is one).
    virtual eng::Handle<CGO> create(LuaState& state, ResourceLoaderBucket* bucket, const std::string& name) = 0;
    virtual const std::string& getTypePath() const = 0;

    // The common part of every create. A definition without "parameters" fails with LuaException
    // "no field `parameters'"; what the read throws passes on, and the definition is not added.
    static void readCGO(const AbstractCGOFactory& factory, const eng::Handle<CGO>& cgo, LuaState& state,
                        ResourceLoaderBucket* bucket, const std::string& name);
};

class AbstractCGOFactoryRegistry {
public:
    // The process's registry, made on first use (by the first static factory).
    static AbstractCGOFactoryRegistry& instance();

    virtual ~AbstractCGOFactoryRegistry() {}
    // An already registered path keeps its first factory.
    virtual void registerFactory(const std::string& typePath, AbstractCGOFactory* factory) = 0;
    // The factory of a parsed definition, after merging the parent its current table names:
    // LuaException "no `script' field" or "no CGO factory for `PATH'". `name` is not used.
    virtual AbstractCGOFactory* findFactory(const std::string& name, LuaState& state) = 0;
    // The type paths registered, in byte order.
    virtual std::vector<std::string> getTypePaths() const = 0;

    // findFactory, then create, then a cast to T: null when the definition made is not a T.
    template <class T>
    eng::Handle<T> create(const std::string& name, LuaState& state, ResourceLoaderBucket* bucket,
                          const std::string& cgoName) {
        return eng::dynamicHandleCast<T>(createDefinition(name, state, bucket, cgoName));
    }
    // The same without the cast. An embedded definition whose parent is being created already on
    // this thread (it would embed itself again through what it inherits) throws LuaException
    // "looping parent chain: ...".
    eng::Handle<CGO> createDefinition(const std::string& name, LuaState& state, ResourceLoaderBucket* bucket,
                                      const std::string& cgoName);
};

// The factory of one definition class under one type path; a static object per pair.
template <class T>
class CGOFactory : public AbstractCGOFactory {
public:
    explicit CGOFactory(const std::string& typePath) : m_typePath(typePath) {
        AbstractCGOFactoryRegistry::instance().registerFactory(m_typePath, this);
    }
    eng::Handle<CGO> create(LuaState& state, ResourceLoaderBucket* bucket, const std::string& name) override {
        eng::Handle<T> cgo(new T());
        readCGO(*this, cgo, state, bucket, name);
        return cgo;
    }
    const std::string& getTypePath() const override { return m_typePath; }

private:
    const std::string m_typePath;
};

} // namespace GameClient

#endif
