// The sample FX definitions of content/cgo: each one of a kind the client has builds on a monster
// in the stage, deploys and runs without an error line.
#include "cgo/FXCGO.h"
#include "scene/builder/BuilderFailure.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace samplecontenttest {

using namespace GameClient;

std::vector<std::string> sampleFXIds() {
    std::vector<std::string> ids;
    if (DIR* dir = opendir(THQ_CGO_CONTENT_DIR)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, 3, "fx.") == 0) ids.push_back(name);
        }
        closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Error lines, but for the texture manager's note on every PNG it is asked to watch.
std::vector<std::string> errorLines(const testsupport::CaptureAppender& log) {
    std::vector<std::string> errors;
    for (const testsupport::CapturedLine& line : log.lines())
        if (line.level >= eng::LEVEL_ERROR && line.message.find("Loading uncompressed image") == std::string::npos)
            errors.push_back(line.logger + ": " + line.message);
    return errors;
}

TEST(SampleFX, EveryDefinitionOfABuiltKindBuildsAndRunsWithoutAnErrorLine) {
    const std::vector<std::string> ids = sampleFXIds();
    ASSERT_FALSE(ids.empty());
    int built = 0;
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        // Sound and music samples need the audio manager.
        fxstage::FXStage::Options options;
        options.audio = true;
        fxstage::FXStage stage(options);
        const FXCGOPtr definition = stage.load(id);
        if (!definition && stage.log.contains("no CGO factory")) continue; // a kind still to come
        ASSERT_TRUE(definition);
        try {
            const FXControllerPtr fx = stage.build(definition, stage.monster);
            if (fx) {
                ++built;
                // Those that end by themselves end so; the others the test ends, as their caller would.
                if (fx->isSelfWithdrawing()) fx->setHintMustAutowithdraw();
                stage.deploy(fx);
                stage.run(3.0f, 0.1f);
                fx->destroy();
            }
        } catch (const BuilderFailure& failure) {
            ADD_FAILURE() << failure.what();
        }
        stage.frame();
        EXPECT_EQ(std::vector<std::string>(), errorLines(stage.log));
    }
    EXPECT_GE(built, 5) << "the samples of the built kinds";
}

} // namespace samplecontenttest
