// The client's exception for anything that cannot be built: a missing definition, model, mesh,
// attachment or parameter. Builders, definition loaders and resource initializers throw it by
// value; the loader buckets and scene builders catch it by reference and log it.
#ifndef GAMECLIENT_UTIL_BUILDERFAILURE_H
#define GAMECLIENT_UTIL_BUILDERFAILURE_H

#include <eng/Exception>

#include <string>

namespace GameClient {

class BuilderFailure : public eng::Exception {
public:
    BuilderFailure(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}

    // "BuilderFailure"
    std::string typeName() const override;
};

} // namespace GameClient

#endif
