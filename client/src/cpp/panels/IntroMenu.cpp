#include <eng/Logger>

#include <limits>
#include <string>

namespace {

eng::Logger introMenuLogger("com.corvane.client.panels.IntroMenu", "..\\src\\cpp\\panels\\IntroMenu.cpp");

// The intro's logo picture and sound, and the "never" of its timers.
const std::string introLogoImage("brindlemoor.logo");
const std::string introLogoSound("ui.audio.logo.intro.01.ogg");
const float introNever = std::numeric_limits<float>::infinity();

} // namespace
