// The formatter over templates it was never meant to see (the project never passes outside text
// as a template, but a template bug must still not corrupt memory), with arguments of every kind.
//
// Input: one byte choosing the argument list, the template up to a NUL byte, then the bytes the
// arguments are made of. Besides memory faults, a finding is a call that leaves the caller's
// stream state changed, or output beyond what the template and arguments can account for (widths
// and numeric precisions are held to 4096, a "%s" precision only truncates).
#include "FuzzSupport.h"

#include <eng/Format>

#include <glm/vec3.hpp>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

namespace {

using fuzzsupport::InputReader;

double number(InputReader& in) {
    const uint64_t bits = in.bits(8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Formats into a stream whose state the call must leave as it found it.
template <class... A>
std::string format(const std::string& tmpl, const A&... args) {
    std::ostringstream os;
    os.width(7);
    os.precision(3);
    os.flags(std::ios::hex | std::ios::left | std::ios::showpos);
    os.fill('*');
    eng::formatStream(os, tmpl.c_str(), args...);
    if (os.width() != 7 || os.precision() != 3 || os.flags() != (std::ios::hex | std::ios::left | std::ios::showpos) ||
        os.fill() != '*')
        fuzzsupport::fail("formatStream left the stream's state changed");
    const std::string viaString = eng::formatString(tmpl.c_str(), args...);
    (void)viaString;
    return os.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const unsigned choice = in.byte() % 8;
    const std::string tmpl = in.text();
    const std::string text = in.text(); // the text arguments, up to a NUL
    const std::string cText = text;      // as a C string: the same, terminated

    std::string out;
    switch (choice) {
    case 0:
        out = format(tmpl, static_cast<int>(in.bits(4)), cText.c_str(), number(in));
        break;
    case 1:
        out = format(tmpl, text, static_cast<long long>(in.bits(8)), static_cast<char>(in.byte()));
        break;
    case 2:
        out = format(tmpl, static_cast<unsigned>(in.bits(4)), static_cast<float>(number(in)), cText.c_str(),
                     static_cast<int>(in.bits(4)));
        break;
    case 3: {
        eng::Handle<EngObject> none;
        const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(in.bits(8)));
        out = format(tmpl, none, pointer, in.byte() & 1, static_cast<const EngObject*>(nullptr));
        break;
    }
    case 4:
        out = format(tmpl, glm::vec3(static_cast<float>(number(in)), 1.5f, -2.0f), static_cast<int>(in.bits(4)),
                     static_cast<int>(in.bits(4)), text);
        break;
    case 5: // "*" widths and precisions take their values from here
        out = format(tmpl, static_cast<int>(in.bits(4)), static_cast<int>(in.bits(4)), static_cast<int>(in.bits(4)),
                     static_cast<int>(in.bits(4)), cText.c_str(), number(in));
        break;
    case 6:
        out = format(tmpl);
        break;
    default:
        out = format(tmpl, static_cast<unsigned char>(in.byte()), static_cast<signed char>(in.byte()),
                     static_cast<short>(in.bits(2)), static_cast<unsigned long long>(in.bits(8)));
        break;
    }

    // Each argument writes at most itself padded to 4096 (a double's 309 integer digits and 4096
    // decimals included), surplus arguments too, which keep the last conversion's state; the
    // literal text adds itself.
    const size_t arguments = 6;
    const size_t bound = tmpl.size() + arguments * (2 * 4096 + 512 + text.size());
    if (out.size() > bound) fuzzsupport::fail("output of " + std::to_string(out.size()) + " characters");
    return 0;
}
