#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger notificationLogger("com.corvane.client.panels.Notification", "..\\src\\cpp\\panels\\Notification.cpp");

} // namespace
