/*
 * Supplies the type name that the builder exception reports about itself.
 */
#include "util/BuilderFailure.h"

namespace GameClient {

std::string BuilderFailure::typeName() const { return "BuilderFailure"; }

} // namespace GameClient
