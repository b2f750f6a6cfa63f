// The assetc tool and its JSON descriptions.
#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/IOModel.h>

#include "support/AssetSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace assetctest {

namespace {

namespace IO = eng::IO;

TEST(AssetDescription, FaultsNameTheirPlace) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each message starts with the path to the faulty value, counting from zero. In the first case
    // the null child is accepted and takes index 0, so the mesh is children[1], and "x" is the
    // second of its values.
    const Case cases[] = {
        {R"({"type": "Node", "children": [null, {"type": "Mesh", "vertices": {"values": [1, "x"]}}]})",
         "children[1].vertices.values[1]: expected a number"},
        {R"({"type": "Mesh", "normalz": {}})", "normalz: unknown member"},
        {R"({"type": "Mesh", "indexMode": "Quads"})", "indexMode: unknown enumerator Quads"},
        {R"({"type": "Node", "children": [{"type": "FloatBufferData"}]})",
         "children[0]: expected a ::eng::IO::Spatial, not a ::eng::IO::FloatBufferData"},
        {R"({"type": "Mesh", "indices": {"type": "ByteIndexBufferData", "indices": [256]}})",
         "indices.indices[0]: 256 is outside 0 to 255"},
        {R"({"type": "Teapot"})", "type: unknown asset class Teapot"},
        {R"({"children": []})", "missing \"type\""},
        {R"({"type": "Node",)", "malformed JSON"},
    };
    for (const Case& c : cases) {
        // Adds the description to any failure below, so the output shows which case it was.
        SCOPED_TRACE(c.json);
        try {
            assetc::assetFromJsonText(c.json);
            // Reached only when the faulty description was accepted without an exception.
            ADD_FAILURE() << "accepted";
        } catch (const eng::IllegalArgumentException& e) {
            // The expected text may stand anywhere in the message, so wording around it can change
            // freely.
            EXPECT_NE(std::string::npos, e.message().find(c.message)) << e.message();
        }
    }
}

TEST(AssetDescription, DefaultsAndSpecialNumbers) {
    IO::AnimationStatePtr state = IO::AnimationStatePtr::dynamicCast(assetc::assetFromJsonText(
        R"({"type": "AnimationState", "name": "idle", "wrapMode": "Loop",
            "clip": {"channels": [{"name": "_jnt0", "times": [0], "translations": [0, 0, 0],
                                   "rotations": [1, 0, 0, 0]}]}})"));
    ASSERT_TRUE(state && state->clip);
    // The weight is not in the description, so this is the default.
    EXPECT_EQ(1.0f, state->weight);
    EXPECT_EQ(IO::Loop, state->wrapMode);
    ASSERT_EQ(1u, state->clip->channels.size());
    // Scales that were left out stay a null buffer, not an empty one.
    EXPECT_FALSE(state->clip->channels[0]->scales);

    GameContract::IO::ElevationDataPtr elevation = GameContract::IO::ElevationDataPtr::dynamicCast(
        assetc::assetFromJsonText(R"({"type": "ElevationData", "heights": [1.5, null, "NaN", "-Infinity"]})"));
    ASSERT_TRUE(elevation);
    EXPECT_EQ(1.5f, (*elevation->heights)[0]);
    // JSON has no literal for NaN or infinity: null and the string "NaN" both give NaN, and
    // infinity is written as a string.
    EXPECT_TRUE(std::isnan((*elevation->heights)[1]) && std::isnan((*elevation->heights)[2]));
    EXPECT_TRUE(std::isinf((*elevation->heights)[3]));

    IO::SkeletonPtr skeleton = IO::SkeletonPtr::dynamicCast(
        assetc::assetFromJsonText(R"({"type": "Skeleton", "joints": [{"name": "root"}]})"));
    ASSERT_TRUE(skeleton);
    // The lowest 16-bit number marks a joint without a parent; a default of 0 would make it a
    // child of the first joint.
    EXPECT_EQ(-32768, skeleton->joints[0].parentIndex);
    // A bind pose that is left out becomes the identity, with a rotation W and scales of 1 and not
    // all zeros.
    EXPECT_EQ(1.0f, skeleton->joints[0].inverseBindPose.rotationW);
    EXPECT_EQ(1.0f, skeleton->joints[0].inverseBindPose.scaleZ);
}

// Runs the tool through the shell with its error output discarded and returns its exit code. The
// result is -1 when the tool was ended by a signal or system() itself failed, so it cannot pass
// for an exit code. The shell splits the arguments at spaces.
int run(const std::string& arguments) {
    const int status = std::system((std::string(ASSETC_PATH) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AssetcTool, WritesContainersAndPayloadsAndReportsFaults) {
    testsupport::TempDir dir;
    const std::string description =
        dir.write("font.json", R"({"type": "Font", "name": "serif", "pages": [{"id": 0, "file": "serif_0.png"}]})");

    // Both runs must succeed before the test goes on, since it reads their files below.
    ASSERT_EQ(0, run(description + " " + dir.file("font.afe")));
    ASSERT_EQ(0, run("--payload " + description + " " + dir.file("font.payload")));

    testsupport::AssetReaderScope reader;
    const std::string container = dir.read("font.afe");
    IO::FontPtr font = IO::FontPtr::dynamicCast(
        testsupport::unwrap(testsupport::readContainer(testsupport::Bytes(container.begin(), container.end()))));
    ASSERT_TRUE(font);
    EXPECT_EQ("serif", font->name);
    ASSERT_EQ(1u, font->pages.size());
    EXPECT_EQ("serif_0.png", font->pages[0]->file);

    // The same description without the container around it, so it goes through readPayload and not
    // readContainer.
    const std::string payload = dir.read("font.payload");
    EXPECT_TRUE(IO::FontPtr::dynamicCast(
        testsupport::unwrap(testsupport::readPayload(testsupport::Bytes(payload.begin(), payload.end())))));

    // Exit code 1 stands for input the tool cannot use, a faulty description or a missing file.
    // Exit code 2 stands for a wrong command line, here one without an output path.
    EXPECT_EQ(1, run(dir.write("bad.json", R"({"type": "Teapot"})") + " " + dir.file("bad.afe")));
    EXPECT_EQ(1, run(dir.file("missing.json") + " " + dir.file("x.afe")));
    EXPECT_EQ(2, run(description));
}

} // namespace

} // namespace assetctest
