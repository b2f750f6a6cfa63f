// The base of every client game-object definition: an immutable, shared object named by its id.
// A definition is made by a factory, reads its parameters (read), then the loader bucket has it
// load what it refers to (loadDependencies, on the loading thread) and completes it on the main
// thread (finishLoading); each runs once, in that order.
#ifndef GAMECLIENT_CGO_CGO_H
#define GAMECLIENT_CGO_CGO_H

#include "lua/LuaReadable.h"

#include <eng/Handle>

#include <ostream>
#include <string>

namespace GameClient {

class GameWindow;
class ResourceLoaderBucket;

class CGO : public LuaReadable {
public:
    // Requests through the bucket every resource and definition this one names.
    virtual void loadDependencies(ResourceLoaderBucket* bucket) { (void)bucket; }
    // Completes the definition once its dependencies are there; main thread.
    virtual void finishLoading(GameWindow* window) { (void)window; }

    // "<type>: <address> [id = <name>]", the form error messages name a definition by.
    void print(std::ostream& os) const override {
        EngObject::print(os);
        os << " [id = " << name << "]";
    }

    // The definition's id; set by its factory before the definition reads itself.
    std::string name;
};
typedef eng::Handle<CGO> CGOPtr;

} // namespace GameClient

#endif
