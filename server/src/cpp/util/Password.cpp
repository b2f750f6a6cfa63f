#include "util/Password.h"

#include <eng/Logger>

namespace LevelServer {

namespace {
// Kept so that the file's passwordLogger exists under its configured name, although
// the password record has nothing to report.
eng::Logger passwordLogger("com.corvane.server.util.Password", __FILE__);
} // namespace

} // namespace LevelServer
