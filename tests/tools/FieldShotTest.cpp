// The field shot tool renders the sample level off screen without any display (EGL on Mesa's
// surfaceless platform): every picture of its table at its size, the level's field drawn over
// the fog's colour; asked for stand-ins, or without GL, it writes the same pictures painted
// without GL, so that the build goes on.
#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fieldshottest {

const char* const PICTURES[] = {"levels/field.png", "background.login.png", "narrative.gameIntro.01.png",
                                "narrative.gameIntro.02.png", "narrative.gameIntro.03.png"};

struct ToolRun {
    int status;
    std::string errors;
};

// The tool with no X display in its environment, its standard error kept (under AddressSanitizer
// without leak reports: the GL driver's allocations are not the tool's).
ToolRun runTool(const std::string& output, const std::string& mode) {
    const std::string errors = output + "/errors.txt";
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 ") + FIELDSHOT_PATH + " " +
                                FIELD_DESCRIPTION + " " + FIELD_CONTENT_DIR + " " + CGO_CONTENT_DIR + " " +
                                SHADER_DIR + " " + output + " " + mode + " 2>" + errors;
    const int status = std::system(command.c_str());
    std::ifstream in(errors);
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<unsigned char> rgba;
    std::vector<int> at(uint32_t x, uint32_t y) const {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Picture picture(const std::string& path) {
    Picture p;
    EXPECT_TRUE(testsupport::readPngFile(path, p.width, p.height, p.rgba)) << path;
    return p;
}

TEST(FieldShotTest, TheFieldIsRenderedWithoutADisplayAndStandInsKeepTheSizes) {
    testsupport::TempDir rendered, standIns;
    const ToolRun render = runTool(rendered.path(), "");
    ASSERT_EQ(0, render.status) << render.errors;
    EXPECT_EQ(std::string::npos, render.errors.find("stand-in")) << render.errors;
    const ToolRun painted = runTool(standIns.path(), "stand-ins");
    ASSERT_EQ(0, painted.status) << painted.errors;

    const std::vector<int> standInGround = {58, 62, 70};
    for (const char* name : PICTURES) {
        SCOPED_TRACE(name);
        const Picture shot = picture(rendered.path() + "/" + name), standIn = picture(standIns.path() + "/" + name);
        ASSERT_EQ(1024u, shot.width);
        ASSERT_EQ(768u, shot.height);
        EXPECT_EQ(shot.width, standIn.width);
        EXPECT_EQ(shot.height, standIn.height);
        EXPECT_EQ(standInGround, standIn.at(0, 0));
        // The top left is the fog's sky, the bottom middle the field's ground or wall: no stand-in.
        EXPECT_NE(standInGround, shot.at(0, 0));
        EXPECT_NE(shot.at(0, 0), shot.at(512, 700));
    }
    // The loading picture sees the whole field from above: the sky at its corners, the ground in
    // its middle darker than the sky.
    const Picture loading = picture(rendered.path() + "/levels/field.png");
    EXPECT_EQ(loading.at(0, 0), loading.at(1023, 0));
    const std::vector<int> sky = loading.at(0, 0), middle = loading.at(512, 400);
    EXPECT_LT(middle[0] + middle[1] + middle[2], sky[0] + sky[1] + sky[2]);
}

} // namespace fieldshottest
