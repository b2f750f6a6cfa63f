// The bases that connect the level's scripted objects with their Lua scripts.
//
// A Scriptable is a level object with a script (the level, level scripts, characters, monsters,
// props, scene objects); its builder, a ScriptableBuilder, obtains the script before the object
// is made. The protocol, driven by ScriptingManager::buildScriptable:
//
//   1. the manager calls the builder's requestScript with a ScriptLoader;
//   2. the builder asks the loader: loadSGO(kind, its game-object id, its extra text, itself);
//   3. the loader runs the script engine and answers the builder with onScriptLoaded (the
//      value the engine returned, as a LuaValueProxy) or onScriptError (the error's message);
//   4. onScriptLoaded keeps the value for the object; onScriptError ends the build by
//      throwing ScriptableBuilderException, which the manager reports.
//
// Once built and entered, each object's initialize runs its script's "initialize" with the
// object itself. Scripts see the identifiers through "getId" and "getEid" on objects and
// builders, and the level through "getLevel" on builders (scripting/ScriptableTraits.h).
#ifndef LEVELSERVER_SCRIPTING_SCRIPTABLE_H
#define LEVELSERVER_SCRIPTING_SCRIPTABLE_H

#include <eng/Exception>
#include <eng/Handle>

#include <string>

namespace LevelServer {

class LevelI;
class LuaInvocation;
class LuaValueProxy;
class ScriptableBuilder;
class ScriptedObject;

class Scriptable : public virtual EngObject {
public:
    // The id is the builder's; the eid starts empty.
    explicit Scriptable(const ScriptableBuilder& builder);
    ~Scriptable() override;

    const std::string& getId() const { return m_id; }
    const std::string& getEid() const { return m_eid; }

    // Runs the Lua "initialize" of the object's scripted object with the object itself.
    virtual void initialize() = 0;
    // The object's scripted object; no reference is taken.
    virtual ScriptedObject* getScriptedObject() = 0;

    static LuaInvocation* luaMethods[];

protected:
    // For objects made without a builder.
    Scriptable(const std::string& id, const std::string& eid) : m_id(id), m_eid(eid) {}

    std::string m_id;
    std::string m_eid;
};

class ScriptLoader;

class ScriptableBuilder : public virtual EngObject {
public:
    // Id and eid start empty: the derived builders fill them from the level data.
    explicit ScriptableBuilder(const eng::Handle<LevelI>& level);
    ~ScriptableBuilder() override;

    const std::string& getId() const { return m_id; }
    const std::string& getEid() const { return m_eid; }
    const eng::Handle<LevelI>& getLevel() const { return m_level; }
    // The level the object will belong to; the level sets itself before it loads the script.
    void setLevel(const eng::Handle<LevelI>& level);

    // The value that the script engine returned for this builder's script.
    virtual void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) = 0;
    // The text of the error that ended the loading. Implementations log it and throw
    // ScriptableBuilderException with the message.
    virtual void onScriptError(const std::string& message) = 0;
    // Asks the loader for this builder's script (its loadSGO, with the builder as target).
    virtual void requestScript(const eng::Handle<ScriptLoader>& loader) = 0;

    static LuaInvocation* luaMethods[];

protected:
    std::string m_id;
    std::string m_eid;
    eng::Handle<LevelI> m_level;
};

// Ends a build whose script did not load.
class ScriptableBuilderException : public eng::Exception {
public:
    ScriptableBuilderException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

// How a builder asks for its script; the scripting manager's DefaultScriptLoader answers.
// The result reaches the target builder through onScriptLoaded or onScriptError; an exception
// that those raise passes out of the loader.
class ScriptLoader : public virtual EngObject {
public:
    ~ScriptLoader() override;
    // The script of a server game object: kind ("character", "monster", "prop",
    // "sceneobject", "script"), the game-object id and the builder's extra text.
    virtual void loadSGO(const std::string& kind, const std::string& id, const std::string& extra,
                         const eng::Handle<ScriptableBuilder>& target) = 0;
    // A script by kind and name.
    virtual void load(const std::string& kind, const std::string& name, const std::string& extra,
                      const eng::Handle<ScriptableBuilder>& target) = 0;
};

} // namespace LevelServer

#endif
