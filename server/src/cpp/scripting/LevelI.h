// The level servant, as far as scripts see it so far: a bound class "LevelI" without methods,
// which builders hand to scripts through "getLevel" and the scripting manager passes to the
// script engine's activation calls. The level services complete it.
#ifndef LEVELSERVER_SCRIPTING_LEVELI_H
#define LEVELSERVER_SCRIPTING_LEVELI_H

#include <eng/Handle>

namespace LevelServer {

class LuaInvocation;

class LevelI : public virtual EngObject {
public:
    LevelI();
    ~LevelI() override;
    LevelI(const LevelI&) = delete;
    LevelI& operator=(const LevelI&) = delete;

    static LuaInvocation* luaMethods[];
};

} // namespace LevelServer

#endif
