// A script's line of debug text, stamped with the wall-clock time and handed to a sink. Lua
// class "DebugCallback" (method "message"); scripts cannot construct one: whoever wants the
// scripts' debug text hands them one.
#ifndef LEVELSERVER_LEVEL_DEBUGCALLBACK_H
#define LEVELSERVER_LEVEL_DEBUGCALLBACK_H

#include <eng/Handle>

#include <string>

namespace LevelServer {

class LuaInvocation;

class DebugSink : public virtual EngObject {
public:
    virtual void write(const std::string& text) = 0;
};

class DebugCallback : public virtual EngObject {
public:
    // A null sink is the null-handle failure at the first message.
    explicit DebugCallback(const eng::Handle<DebugSink>& sink) : m_sink(sink) {}

    // "<date and time>: <text>" to the sink.
    void message(const std::string& text);

    static LuaInvocation* luaMethods[];

private:
    eng::Handle<DebugSink> m_sink;
};

} // namespace LevelServer

#endif
