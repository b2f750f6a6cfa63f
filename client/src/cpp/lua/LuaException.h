// The exception of the definition reader and loader: a malformed definition, a missing required
// table, no factory for a definition's type.
#ifndef GAMECLIENT_LUA_LUAEXCEPTION_H
#define GAMECLIENT_LUA_LUAEXCEPTION_H

#include <eng/Exception>

#include <string>

namespace GameClient {

class LuaException : public eng::Exception {
public:
    LuaException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override { return "LuaException"; }
};

} // namespace GameClient

#endif
