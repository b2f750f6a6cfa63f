// The exception for anything the client cannot build: a missing definition, model, attachment or
// parameter. Builders, definition loaders and resource initializers throw it by value; the loader
// bucket catches it per queued initializer, the level observer per entity and effect.
#ifndef GAMECLIENT_SCENE_BUILDER_BUILDERFAILURE_H
#define GAMECLIENT_SCENE_BUILDER_BUILDERFAILURE_H

#include <eng/Exception>

#include <string>

namespace GameClient {

class BuilderFailure : public eng::Exception {
public:
    BuilderFailure(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override { return "BuilderFailure"; }
};

} // namespace GameClient

#endif
