// The shader precompile recorder: which reports make entries, the exact
// document it writes, when it writes nothing, and the reports the shader code
// sends once recording is switched on.
#include <eng/PrecompileDB>
#include <eng/ResourceSource>
#include <eng/ShaderManager>
#include <eng/ShaderNames>
#include <eng/ShaderProgram>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace precompiletest {

using eng::Handle;
using eng::PrecompileDB;
using eng::ShaderInstance;

Handle<eng::ResourceSource> named(const std::string& path) {
    return Handle<eng::ResourceSource>(new eng::FileResourceSource(path));
}

// An instance as a source makes it, with the target defines in front of the
// variant's define lines; never compiled.
Handle<ShaderInstance> instance(const std::string& defineLines) {
    return Handle<ShaderInstance>(new ShaderInstance(eng::ShaderType::Vertex, nullptr, defineLines, ""));
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// The expected lists fix the parsing rules: the text after "#define " is kept whole, value
// included, so "LIGHTS 4" stays one entry. A line with KVX_TARGET_ anywhere in its name is
// dropped, and so is one with a tab after the directive. The first two cases go through
// buildShaderPrefix, so nothing it puts in front may show up in the result.
TEST(PrecompileDB, DefinesAreThePreambleLinesWithoutTheTargetDefines) {
    struct Case {
        std::string preamble;
        std::vector<std::string> defines;
    };
    const Case cases[] = {
        {eng::buildShaderPrefix("", "#define SKINNED\n"), {"SKINNED"}},
        {eng::buildShaderPrefix("120", "#define A\n#define LIGHTS 4\n"), {"A", "LIGHTS 4"}},
        {"#define A 1\n#define B", {"A 1", "B"}},  // the last line without its line feed
        {"#define KVX_TARGET_WIN32\n#define MY_KVX_TARGET_X\n", {}},
        {"#define\tTAB\n#ifdef X\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.defines, eng::preambleDefines(c.preamble)) << c.preamble;
}

// Reports a fixed set of shaders and programs, then checks the ids, the log lines, the document
// text and when the file appears. Ids are handed out in the order of first reports, so the order
// of the addShader calls below decides the numbers in the expected document.
TEST(PrecompileDB, RecordsEachVariantOnceAndWritesShadersByIdAndProgramsByFragment) {
    testsupport::TempDir dir;
    const std::string path = dir.file("precompile.xml");
    testsupport::CaptureAppender capture;
    PrecompileDB db;
    db.startRecording(path);

    Handle<ShaderInstance> skinned = instance("#define SKINNED\n#define LIGHTS 4\n");
    Handle<ShaderInstance> sameVariant = instance("#define SKINNED\n#define LIGHTS 4\n");
    Handle<ShaderInstance> zFrag = instance("");
    Handle<ShaderInstance> fogFrag = instance("#define FOG\n");
    Handle<ShaderInstance> plain = instance("");
    Handle<ShaderInstance> unnamed = instance("");

    // An entry is known by file name and defines together. This one gets id 0, z.frag 1, a.frag 2,
    // and the plain mesh.vert 3, since it has the same name as id 0 but no defines.
    db.addShader(skinned, named("shader/mesh.vert"), skinned->preamble);
    db.addShader(zFrag, named("z.frag"), zFrag->preamble);
    // Another path to the same file name with the same defines is the same entry.
    db.addShader(sameVariant, named("other\\./dir//mesh.vert"), sameVariant->preamble);
    db.addShader(fogFrag, named("a.frag"), fogFrag->preamble);
    db.addShader(plain, named("mesh.vert"), plain->preamble);
    // Without a source there is no file name to record, so this instance gets no entry and its id
    // stays -1.
    db.addShader(unnamed, Handle<eng::ResourceSource>(), unnamed->preamble);
    // An instance keeps its first id.
    db.addShader(plain, named("a.frag"), fogFrag->preamble);

    EXPECT_EQ(0, db.idOf(skinned.get()));
    // Two separate instances share id 0, because the id belongs to the variant and not to the
    // object.
    EXPECT_EQ(0, db.idOf(sameVariant.get()));
    EXPECT_EQ(3, db.idOf(plain.get()));
    EXPECT_EQ(-1, db.idOf(unnamed.get()));
    EXPECT_EQ(4u, db.shaders().size());
    EXPECT_TRUE(capture.contains("adding new shader: id=0 name=`mesh.vert' defines=`SKINNED LIGHTS 4'"));
    EXPECT_TRUE(capture.contains("adding new shader: id=1 name=`z.frag' defines=`'"));
    EXPECT_EQ(4u, capture.count("adding new shader"));

    // Programs are stored as pairs of ids. The calls give vertex and fragment 0 and 2, 3 and 1,
    // then 0 and 1; the fourth repeats 0 and 1 through another instance of the same variant and
    // adds nothing.
    db.addProgram(skinned, fogFrag);
    db.addProgram(plain, zFrag);
    db.addProgram(sameVariant, zFrag);
    db.addProgram(skinned, zFrag);  // the same pair of ids again
    db.addProgram(unnamed, zFrag);  // never reported: ignored
    // A program that lacks one of its two shaders is ignored as well.
    db.addProgram(skinned, Handle<ShaderInstance>());
    EXPECT_EQ(3u, db.programs().size());
    EXPECT_TRUE(capture.contains("adding new program: vert=0 frag=2"));
    EXPECT_EQ(3u, capture.count("adding new program"));

    // Shaders come out by id, which here is not the order of their names. Programs are sorted by
    // fragment and then by vertex, so the pair recorded first, vertex 0 with fragment 2, is
    // written last.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"false\" ?>\n"
        "<precompile>\n"
        "    <shader name=\"mesh.vert\" id=\"0\">\n"
        "        <define name=\"SKINNED\" />\n"
        "        <define name=\"LIGHTS 4\" />\n"
        "    </shader>\n"
        "    <shader name=\"z.frag\" id=\"1\" />\n"
        "    <shader name=\"a.frag\" id=\"2\">\n"
        "        <define name=\"FOG\" />\n"
        "    </shader>\n"
        "    <shader name=\"mesh.vert\" id=\"3\" />\n"
        "    <program fragment=\"1\" vertex=\"0\" />\n"
        "    <program fragment=\"1\" vertex=\"3\" />\n"
        "    <program fragment=\"2\" vertex=\"0\" />\n"
        "</precompile>\n";
    EXPECT_EQ(expected, db.toXml());
    EXPECT_FALSE(exists(path)) << "written at the end, not while recording";

    db.write();
    EXPECT_TRUE(capture.contains("writing new shader precompilation database"));
    EXPECT_EQ(expected, dir.read("precompile.xml"));

    // Reports of what is known are nothing new: no second write.
    std::remove(path.c_str());
    db.addShader(sameVariant, named("mesh.vert"), sameVariant->preamble);
    db.addProgram(skinned, fogFrag);
    // The file was removed above, so it would be back if this call wrote anything.
    db.write();
    EXPECT_FALSE(exists(path));
}

// No test case here calls write(): each inner block ends the recorder's life, and the check after
// it sees what the destructor did.
TEST(PrecompileDB, WritesAtDestructionOnlyWhenSomethingWasNoted) {
    testsupport::TempDir dir;
    {
        PrecompileDB db;
        db.startRecording(dir.file("idle.xml"));
        // Neither instance was reported as a shader, so neither has an id and the program is
        // dropped. The next call has no source to name it, which leaves nothing to write.
        db.addProgram(instance(""), instance(""));
        db.addShader(instance(""), Handle<eng::ResourceSource>(), "");
    }
    EXPECT_FALSE(exists(dir.file("idle.xml"))) << "not even an empty document";
    {
        PrecompileDB db;
        db.startRecording(dir.file("one.xml"));
        db.addShader(instance(""), named("one.frag"), "");
    }
    EXPECT_NE(std::string::npos, dir.read("one.xml").find("<shader name=\"one.frag\" id=\"0\" />"));
    {
        // A file that cannot be opened is passed over.
        PrecompileDB db;
        // The parent folders do not exist, so opening the file fails; the destructor must get
        // through that without ending the test.
        db.startRecording(dir.file("missing/folder/x.xml"));
        db.addShader(instance(""), named("one.frag"), "");
    }
    EXPECT_FALSE(exists(dir.file("missing/folder/x.xml")));
}

TEST(PrecompileDB, ShaderCodeReportsCompilesAndLinksOnlyWhileRecording) {
    // The shader code reports to this one global recorder, so the test needs it idle and empty at
    // the start and must leave it stopped with nothing pending.
    PrecompileDB& db = PrecompileDB::global();
    ASSERT_FALSE(db.isRecording()) << "nothing switches recording on by itself";
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped(&gl);
    testsupport::TempDir dir;
    // Only a fresh compile is reported, so the test starts from empty caches.
    eng::ShaderManager::clearCaches();
    Handle<eng::ShaderSource> vertex = eng::ShaderManager::loadSource(
        named(dir.write("skin.vert", "#ifdef SKINNED\nattribute vec4 eng_JointWeight;\n#endif\n"
                                     "void main() { gl_Position = vec4(0.0); }\n")));
    Handle<eng::ShaderSource> fragment = eng::ShaderManager::loadSource(
        named(dir.write("flat.frag", "void main() { gl_FragColor = vec4(1.0); }\n")));

    // Compiled before recording starts: never reported.
    ShaderInstance* early = vertex->getInstance(0);
    eng::ShaderManager::getProgram(early, fragment->getInstance(0));
    EXPECT_TRUE(db.shaders().empty());

    db.startRecording(dir.file("precompile.xml"));
    // Bit 0 of the mask stands for SKINNED, the one name the vertex source tests. Mask 1 is
    // therefore a new variant, compiled and reported here.
    ShaderInstance* skinned = vertex->getInstance(1);
    ShaderInstance* flat = fragment->getInstance(0);  // compiled already: no report
    // This link happens while recording, but the fragment instance has no id, so the program is
    // left out.
    eng::ShaderManager::getProgram(skinned, flat);
    db.stopRecording();
    vertex->getInstance(0);

    ASSERT_EQ(1u, db.shaders().size());
    EXPECT_EQ("skin.vert", db.shaders().begin()->name);
    EXPECT_EQ(std::vector<std::string>{"SKINNED"}, db.shaders().begin()->defines);
    EXPECT_EQ(0, db.idOf(skinned));
    EXPECT_TRUE(db.programs().empty()) << "the fragment instance was compiled before recording";

    // A variant compiled while recording, linked with it: both known.
    db.startRecording(dir.file("precompile.xml"));
    Handle<eng::ShaderSource> other = eng::ShaderManager::loadSource(
        named(dir.write("other.frag", "void main() { gl_FragColor = vec4(0.5); }\n")));
    eng::ShaderManager::getProgram(skinned, other->getInstance(0));
    db.stopRecording();
    ASSERT_EQ(1u, db.programs().size());
    EXPECT_EQ(0, db.programs().begin()->vertex);
    EXPECT_EQ(1, db.programs().begin()->fragment);

    // Written now, so that nothing is left to write at exit.
    db.write();
    EXPECT_NE(std::string::npos, dir.read("precompile.xml").find("<program fragment=\"1\" vertex=\"0\" />"));
    // Writing clears the changed mark. If it stayed set, the global recorder would still have a
    // document to write at exit, into a temporary folder that belongs to this test.
    EXPECT_FALSE(db.changed());
    // Emptied while the recording GL is still in place, so that later tests do not find shaders
    // made against it.
    eng::ShaderManager::clearCaches();
}

} // namespace precompiletest
