// A piece of shader precompile work that a loader bucket runs on the main thread (which holds
// the GL context): compiling one shader variant or linking one program.
#ifndef GAMECLIENT_CGO_MATERIALSHADER_H
#define GAMECLIENT_CGO_MATERIALSHADER_H

#include <eng/Handle>

namespace GameClient {

class MaterialShader : public virtual EngObject {
public:
    virtual void build() = 0;
};
typedef eng::Handle<MaterialShader> MaterialShaderPtr;

} // namespace GameClient

#endif
