// The "Shader" location asks the locators registered for its kind, and only those.
#include "resource/ResourceLocation.h"

#include <eng/ResourceLocatorTool>

#include "support/TempDir.h"

#include <gtest/gtest.h>


namespace resourcelocationtest {

TEST(ResourceLocation, ShaderOpensThroughTheLocatorsOfItsKindOnly) {
    const GameClient::ResourceLocation& shader = GameClient::ResourceLocation::Shader;
    EXPECT_EQ("Shader", shader.name);
    EXPECT_EQ("shader", shader.folder);
    EXPECT_EQ(18, shader.kind);

    testsupport::TempDir dir;
    dir.write("scene.blur.frag", "void main() {}\n");
    eng::Handle<eng::ResourceLocator> locator(new eng::DirectoryResourceLocator(dir.path()));

    // Registered for textures, the file is no shader.
    eng::ResourceLocatorTool::addLocator(0, locator);
    EXPECT_FALSE(shader.open("scene.blur.frag"));
    eng::ResourceLocatorTool::removeLocator(0, locator);

    eng::ResourceLocatorTool::addLocator(18, locator);
    eng::Handle<eng::ResourceSource> source = shader.open("scene.blur.frag");
    ASSERT_TRUE(source);
    EXPECT_EQ("frag", source->getType());
    EXPECT_FALSE(shader.open("scene.missing.frag"));
    // The name is used as it stands: no extension is added.
    EXPECT_FALSE(shader.open("scene.blur"));
    eng::ResourceLocatorTool::removeLocator(18, locator);
}

} // namespace resourcelocationtest
