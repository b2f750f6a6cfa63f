// Definitions made from a text through the type registry, as the scripting manager makes them,
// without a loader bucket: what the tests of the data definitions read.
#ifndef THQ_TESTS_CLIENT_CGO_DEFINITIONTEXTS_H
#define THQ_TESTS_CLIENT_CGO_DEFINITIONTEXTS_H

#include "cgo/CGO.h"
#include "lua/LuaParser.h"
#include "lua/LuaReadable.h"
#include "lua/LuaState.h"

#include <eng/Buffer>
#include <eng/Handle>

#include <string>

namespace definitiontexts {

// The definition of the text, named `name`; null when it is no T. What the read throws passes on.
template <class T>
eng::Handle<T> define(const std::string& text, const std::string& name = "test.definition") {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    GameClient::LuaStatePtr state = GameClient::LuaParser(nullptr, name, buffer).createState();
    return GameClient::AbstractCGOFactoryRegistry::instance().create<T>(name, *state, nullptr, name);
}

// The same from a script and its parameters.
template <class T>
eng::Handle<T> defineKind(const std::string& script, const std::string& parameters = "") {
    return define<T>("{ script = \"" + script + "\", parameters = { " + parameters + " } }");
}

} // namespace definitiontexts

#endif
