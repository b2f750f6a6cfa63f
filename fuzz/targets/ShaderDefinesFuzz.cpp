// Shader texts as content delivers them, through the define scan of a shader source and the
// defines text of its variants (no GL is reached: nothing is compiled).
//
// Input: four bytes of a variant mask (little-endian), then the text. Besides memory faults, a
// finding is a name list that is not sorted and free of duplicates, or that holds an empty name,
// "GL_ES", a delimiter or a name the text does not contain; a shader source whose names differ
// from the scan of its text; or a defines text other than one "#define NAME" line for each of
// the first 32 names that the mask switches on.
#include "FuzzSupport.h"

#include <eng/ResourceSource>
#include <eng/ShaderManager>
#include <eng/ShaderNames>

#include <cstring>
#include <string>
#include <vector>

namespace {

void checkNames(const std::vector<std::string>& names, const std::string& text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty()) fuzzsupport::fail("an empty define name");
        if (name == "GL_ES") fuzzsupport::fail("GL_ES listed as a define name");
        if (name.find_first_of(eng::SHADER_DIRECTIVE_DELIMITERS) != std::string::npos)
            fuzzsupport::fail("a define name holding a delimiter: " + name);
        if (text.find(name) == std::string::npos) fuzzsupport::fail("a define name not in the text: " + name);
        if (i > 0 && !(names[i - 1] < name)) fuzzsupport::fail("define names out of order or repeated: " + name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InputReader in(data, size);
    const uint32_t mask = static_cast<uint32_t>(in.bits(4));
    const std::string text = in.rest();

    checkNames(eng::scanShaderDefines(text.data(), text.size()), text);

    // An in-memory source reads its text up to the first zero byte.
    const std::string terminated(text.c_str());
    const eng::Handle<eng::ShaderSource> source(new eng::ShaderSource(
        eng::ShaderType::Fragment, eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(terminated.c_str()))));
    const std::vector<std::string>& names = source->defineNames;
    if (names != eng::scanShaderDefines(terminated)) fuzzsupport::fail("a shader source's names differ from its scan");

    std::string expected;
    for (std::size_t i = 0; i < names.size() && i < 32; ++i) {
        if (mask & (1u << i)) expected += "#define " + names[i] + "\n";
    }
    if (source->definesFor(mask) != expected) fuzzsupport::fail("a defines text other than the switched names");
    return 0;
}
