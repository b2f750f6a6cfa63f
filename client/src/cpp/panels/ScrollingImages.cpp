#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger scrollingImagesLogger("com.corvane.client.ui.ScrollingImages", __FILE__);

} // namespace
