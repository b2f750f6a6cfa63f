// The table of shader variants that precompiling built, by their id in "precompile.xml". It
// lives for the process: entries are added by the precompile work and never removed; an id
// already present keeps its first entry. Main thread only.
#ifndef GAMECLIENT_CGO_MATERIALSHADERS_H
#define GAMECLIENT_CGO_MATERIALSHADERS_H

#include <eng/Handle>
#include <eng/ShaderManager>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

struct PrecompiledShader {
    // Owned by the source's cache of variants.
    eng::ShaderInstance* instance;
    eng::Handle<eng::ShaderSource> source;
    std::vector<std::string> defines;
};

const std::map<int32_t, PrecompiledShader>& precompiledShaders();
// Empties the table (tests).
void clearPrecompiledShaders();
// The variant of one of the eight sources that "precompile.xml" may name with the defines
// switched on, or null: for another name, a source that was not loaded (both silently), or a
// define the source does not test (Warn "%s: not in defines").
eng::ShaderInstance* findShaderVariant(const std::string& name, const std::vector<std::string>& defines,
                                       eng::Handle<eng::ShaderSource>& source);

} // namespace GameClient

#endif
