// Material defines, shader sources and the shader manager's caches, compiled
// and linked against the recording GL stand-in.
#include <eng/Exception>
#include <eng/GL>
#include <eng/Logger>
#include <eng/MaterialDefines>
#include <eng/ResourceSource>
#include <eng/ShaderManager>

#include "eng/render/RenderFixtures.h"
#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using eng::Handle;
using eng::MaterialDefineName;
using eng::ShaderManager;
using eng::ShaderType;
typedef std::vector<std::string> Names;

// Each call makes a new object, so a lookup with its result can succeed only by comparing the
// name's text, not the handle's address.
Handle<MaterialDefineName> defineNameOf(const std::string& name) { return Handle<MaterialDefineName>(new MaterialDefineName(name)); }

Names namesOf(const eng::MaterialDefineType& type) {
    Names names;
    for (const Handle<MaterialDefineName>& n : type.names) names.push_back(n->name);
    return names;
}

TEST(MaterialDefines, SortedNamesWithDefaults) {
    eng::MaterialDefineType type;
    EXPECT_EQ(-1, type.indexOf(defineNameOf("A")));
    // Added out of order on purpose: B goes in first, then A must land before it. The defaults
    // have to move together with their names, so A's false ends up at index 0 although it was
    // added second.
    type.addDefine(defineNameOf("B"), true);
    type.addDefine(defineNameOf("A"), false);
    type.addDefine(defineNameOf("C"), true);
    EXPECT_EQ((Names{"A", "B", "C"}), namesOf(type));
    EXPECT_EQ((std::vector<bool>{false, true, true}), type.defaults);
    // Adding a name that is already there overwrites its default in place and returns the old one.
    // C goes from true to false and the type still holds three names.
    EXPECT_TRUE(type.addDefine(defineNameOf("C"), false)) << "answers the former default";
    EXPECT_EQ((std::vector<bool>{false, true, false}), type.defaults);
    EXPECT_EQ(3u, type.names.size());
    EXPECT_EQ(1, type.indexOf(defineNameOf("B")));
    // BB would sort between B and C; the answer has to be -1 and not the place where it would be
    // inserted.
    EXPECT_EQ(-1, type.indexOf(defineNameOf("BB")));
    EXPECT_THROW(type.addDefine(Handle<MaterialDefineName>(), true), eng::NullHandleException);

    Handle<eng::MaterialDefineType> two(new eng::MaterialDefineType);
    two->addDefine(defineNameOf("LIGHTING"), true);
    two->addDefine(defineNameOf("SKINNED"), false);
    eng::MaterialDefineList list(two);
    // A define that is on by default starts as byte 255, one that is off as 127. The bytes follow
    // the sorted names, so LIGHTING is byte 0 and SKINNED byte 1.
    EXPECT_EQ((std::vector<uint8_t>{255, 127}), std::vector<uint8_t>(list.bytes.begin(), list.bytes.end()));
    EXPECT_TRUE(list.changed);
}

// The bytes live in the list up to a handful of defines and on the heap past that; a copy is
// independent of its original either way.
TEST(MaterialDefines, CopiedListsAreIndependentAtEverySize) {
    // The sizes cover empty, one, the last that fits inline, the first that does not, and one well
    // past that.
    for (const size_t count : {size_t(0), size_t(1), eng::MaterialDefineBytes::INLINE_CAPACITY,
                               eng::MaterialDefineBytes::INLINE_CAPACITY + 1, size_t(40)}) {
        Handle<eng::MaterialDefineType> type(new eng::MaterialDefineType);
        // Counting from 100 keeps every suffix at three digits, so sorted order equals the order
        // of adding. With bare numbers D10 would sort before D2, and the test of byte i by the
        // parity of i would no longer hold.
        for (size_t i = 0; i < count; ++i) type->addDefine(defineNameOf("D" + std::to_string(100 + i)), i % 2 == 0);
        eng::MaterialDefineList list(type);
        ASSERT_EQ(count, list.bytes.size()) << count;
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(i % 2 == 0 ? 255 : 127, list.bytes[i]) << count << " define " << i;
        // Cleared first, so that the true seen in the copy comes from the copying itself and is
        // not just the original's flag carried over.
        list.changed = false;
        eng::MaterialDefineList copy(list);
        EXPECT_TRUE(copy.changed) << count;
        EXPECT_EQ(list.bytes, copy.bytes) << count;
        // With no bytes there is no last one to change, and count - 1 would wrap round to a huge
        // index.
        if (count == 0) continue;
        // 3 is neither of the two starting values, so the write is certain to make the lists
        // differ if their storage is separate.
        copy.bytes[count - 1] = 3;
        EXPECT_NE(list.bytes, copy.bytes) << count;
        EXPECT_NE(3, list.bytes[count - 1]) << count;
    }
    EXPECT_THROW(eng::MaterialDefineList(Handle<eng::MaterialDefineType>()), eng::NullHandleException);
}

// Clears the shader manager's static caches before and after each test, so that no source, compile
// count or program carries over. The destructor's body runs before the members go, so the recorder
// is still installed while the caches are emptied.
class ShaderSourceTest : public ::testing::Test {
protected:
    ShaderSourceTest() : scoped(&gl) { ShaderManager::clearCaches(); }
    ~ShaderSourceTest() override { ShaderManager::clearCaches(); }

    // Must stay declared before scoped, which takes its address: members are built in this order
    // and destroyed in reverse, so the recorder outlives its installation.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
};

TEST_F(ShaderSourceTest, DefineNamesAndVariants) {
    Handle<eng::ShaderSource> variant = ShaderManager::sourceFromString(rendertest::VARIANT_VERTEX, ShaderType::Vertex);
    EXPECT_EQ((Names{"A", "B", "C", "D"}), variant->defineNames);

    const char* three = "#ifdef SKINNED\n#endif\n#if defined(FOG) || defined(LIGHTING)\n#endif\n";
    Handle<eng::ShaderSource> source = ShaderManager::sourceFromString(three, ShaderType::Vertex);
    // Names are gathered from both #ifdef and defined(), then sorted: SKINNED appears first in the
    // text but comes last here. A name's index in this list is its bit in the variant mask.
    EXPECT_EQ((Names{"FOG", "LIGHTING", "SKINNED"}), source->defineNames);
    // 5 is binary 101, so bits 0 and 2 switch on FOG and SKINNED, while bit 1, LIGHTING, is left
    // out.
    EXPECT_EQ("#define FOG\n#define SKINNED\n", source->definesFor(5));

    // One compile per mask; the text GL gets is the preamble, then the source.
    eng::ShaderInstance* five = source->getInstance(5);
    EXPECT_EQ(five, source->getInstance(5));
    EXPECT_EQ(std::string(eng::SHADER_TARGET_DEFINES) + "#define FOG\n#define SKINNED\n", five->preamble);
    EXPECT_EQ(0u, std::string(source->getInstance(0)->preamble).find("#define KVX_TARGET_WIN32\n"));
    EXPECT_EQ(source->getInstance(0), source->getDefaultInstance());
    // Masks 5 and 0 were each asked for more than once, the latter also as the default instance,
    // yet each was compiled a single time.
    EXPECT_EQ(2u, gl.callsOf("compileShader").size());
    // Mask 2 has not been asked for yet, so its preamble is built after this assignment. The
    // version line has to lead it, since GLSL allows only comments and white space before
    // #version.
    source->version = "120";
    EXPECT_EQ(0u, source->getInstance(2)->preamble.find("#version 120\n#define KVX_TARGET_WIN32\n"));
}

TEST_F(ShaderSourceTest, SourcesAndProgramsAreShared) {
    testsupport::TempDir dir;
    const std::string text = "void main() {}\n";
    const std::string fragPath = dir.write("a.frag", text);
    for (const char* name : {"a.vert", "a.glsl", "a"}) {
        Handle<eng::ShaderSource> s =
            ShaderManager::loadSource(Handle<eng::ResourceSource>(new eng::FileResourceSource(dir.write(name, text))));
        EXPECT_EQ(ShaderType::Vertex, s->kind) << name;
    }
    // The text is the same as in the three files above, but the .frag ending makes this one a
    // fragment shader.
    Handle<eng::ShaderSource> frag =
        ShaderManager::loadSource(Handle<eng::ResourceSource>(new eng::FileResourceSource(fragPath)));
    EXPECT_EQ(ShaderType::Fragment, frag->kind);
    // A second resource object for the same path finds the first source, so the cache compares
    // resources by equality and not by address.
    EXPECT_EQ(frag.get(),
              ShaderManager::loadSource(Handle<eng::ResourceSource>(new eng::FileResourceSource(fragPath))).get());
    EXPECT_FALSE(ShaderManager::loadSource(Handle<eng::ResourceSource>()));

    // Equal texts are one source, whatever kind is asked for the second time.
    const std::string copy = rendertest::WHITE_FRAGMENT; // another pointer, the same bytes
    Handle<eng::ShaderSource> white = ShaderManager::sourceFromString(rendertest::WHITE_FRAGMENT, ShaderType::Fragment);
    EXPECT_EQ(white.get(), ShaderManager::sourceFromString(copy.c_str(), ShaderType::Vertex).get());
    EXPECT_EQ(ShaderType::Fragment, white->kind);

    Handle<eng::ShaderSource> vertex = ShaderManager::sourceFromString(rendertest::VARIANT_VERTEX, ShaderType::Vertex);
    gl.clearCalls();
    Handle<eng::ShaderProgram> program = ShaderManager::getProgram(vertex->getInstance(0), white->getInstance(0));
    // Asking for the same pair of instances again returns the existing program, which is why a
    // single link is recorded below.
    EXPECT_EQ(program.get(), ShaderManager::getProgram(vertex->getInstance(0), white->getInstance(0)).get());
    EXPECT_EQ(1u, gl.callsOf("linkProgram").size());
    EXPECT_EQ((std::vector<std::string>{testsupport::glCall("bindAttribLocation", program->programId, 0, "eng_Position")}),
              gl.callsOf("bindAttribLocation"));

    ShaderManager::clearCaches();
    // The counts drop to zero even though this test still holds handles to the sources and the
    // program.
    EXPECT_EQ(0u, ShaderManager::sourceCount());
    EXPECT_EQ(0u, ShaderManager::programCount());
}

TEST_F(ShaderSourceTest, OnlyTheFirst32NamesCanBeSwitched) {
    std::string text;
    // The leading zero makes sorted order match numeric order, so the name with number i sits at
    // bit i. Without it N10 would sort before N2 and the masks below would pick other names.
    for (int i = 0; i < 34; ++i) text += "#ifdef N" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
    testsupport::ScopedLogLevel level("com.corvane.eng.ShaderManager", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    Handle<eng::ShaderSource> source = ShaderManager::sourceFromString(text.c_str(), ShaderType::Vertex);
    // All 34 names stay in the list; the limit applies to the mask's 32 bits, which leaves N32 and
    // N33 without one.
    ASSERT_EQ(34u, source->defineNames.size());
    EXPECT_EQ(1u, capture.count("only the first 32 can be switched"));
    // Bit 0 stands for N00 alone: N32 is not folded onto it.
    EXPECT_EQ("#define N00\n", source->definesFor(1));
    // Bit 31 is the highest in the mask and maps to the last switchable name. The shift is done on
    // an unsigned 1 because bit 31 is the sign bit of an int.
    EXPECT_EQ("#define N31\n", source->definesFor(1u << 31));
    ShaderManager::clearCaches(); // the text goes before the cache would
}

} // namespace
