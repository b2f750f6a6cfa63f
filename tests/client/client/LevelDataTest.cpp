// The client's reader of level descriptions: grid settings, tiles and their cells and projections,
// the models' level-of-detail filter and generated definitions, props, munges, monsters' derived
// definitions and the static FX's attachments.
#include "client/LevelData.h"
#include "lua/LuaParser.h"
#include "lua/LuaReadable.h"
#include "lua/LuaState.h"

#include "scene/builder/BuilderFailure.h"
#include "scene/builder/PropLevelBuilder.h"
#include "scene/builder/SceneObjectBuilder.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>
#include <eng/ResourceSource>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace GameClient;

namespace LevelDataTest {

// The LevelData constructor does all of the reading, so a document it refuses throws out of this
// helper and a returned level is already complete. The defaults describe a first load at lod HIGH.
// Tests of the lod filter or of reloading pass their own values.
std::unique_ptr<LevelData> readLevel(const std::string& xml, const std::string& lod = "HIGH", bool reloading = false) {
    return std::unique_ptr<LevelData>(
        new LevelData(reloading, nullptr, eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(xml.c_str())), lod));
}

// The children the walk put under the grid, or under its only tile.
const std::vector<AbstractSceneNodeBuilderPtr>& tileChildren(const LevelData& data) {
    // begin() is dereferenced unchecked, so the level must hold at least one tile. The result is a
    // reference, so `data` has to outlive its use.
    return data.getGridBuilder()->getTiles().begin()->second->getChildren();
}

// The size and the munged flag depend on different things. The flag needs only a tileSize
// attribute, so 'wide' still counts as munged although its size falls back to 28. With no
// attribute, the size is again 28 but the level is unmunged. The window is 7 for sizes 4 and 20
// and 3 for 20.5 and 28, so 20 itself still belongs to the larger window.
TEST(LevelDataTest, TheRootsTileSizeSetsTheGridsSizeAndWindow) {
    struct Case {
        const char* root;
        float size;
        int32_t window;
        bool munged;
        bool errorLine;
    } cases[] = {
        {"<level tileSize='20'/>", 20.0f, 7, true, false},
        {"<level tileSize='20.5'/>", 20.5f, 3, true, false},
        {"<level tileSize='4'/>", 4.0f, 7, true, false},
        // Not a number: the grid's own size, and its window by that size.
        {"<level tileSize='wide'/>", 28.0f, 3, true, false},
        {"<level/>", 28.0f, 3, false, true},
    };
    for (const Case& c : cases) {
        // Both objects must exist before readLevel, because the line is logged during
        // construction. They are made anew in each pass, so a count covers one case alone and a
        // line from an earlier root can't satisfy a later one.
        testsupport::ScopedLogLevel open("com.corvane.client.LevelData", eng::LEVEL_ALL);
        testsupport::CaptureAppender capture;
        const std::unique_ptr<LevelData> data = readLevel(c.root);
        // Exact float comparison works here because 20, 20.5, 4 and 28 are all represented exactly
        // in binary.
        EXPECT_EQ(c.size, data->getGridBuilder()->tileSize) << c.root;
        EXPECT_EQ(c.window, data->getGridBuilder()->tileWindow) << c.root;
        EXPECT_EQ(c.munged, data->isMunged()) << c.root;
        EXPECT_EQ(c.errorLine ? 1u : 0u, capture.count("loading unmunged level\n")) << c.root;
    }
}

TEST(LevelDataTest, ATilesCellIsTheFloorOfItsPositionOverTheTileSize) {
    struct Case {
        const char* spatial;
        TileKey cell;
    } cases[] = {
        {"<spatial><translation x='-0.5' z='0'/></spatial>", TileKey(-1.0f, 0.0f)},
        {"<spatial><translation x='0.5' z='29'/></spatial>", TileKey(0.0f, 1.0f)},
        {"<spatial><translation x='-0.0' z='-0.0'/></spatial>", TileKey(0.0f, 0.0f)},
        {"", TileKey(-10000.0f, -10000.0f)},
        // A position that is not finite keeps the default cell rather than break the tile map.
        {"<spatial><translation x='nan' z='1'/></spatial>", TileKey(-10000.0f, -10000.0f)},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<LevelData> data =
            readLevel(std::string("<level tileSize='28'><tile id='t'>") + c.spatial + "</tile></level>");
        // This has to stop the test when it fails, since the next line dereferences begin().
        ASSERT_EQ(1u, data->getGridBuilder()->getTiles().size()) << c.spatial;
        const TileKey cell = data->getGridBuilder()->getTiles().begin()->first;
        EXPECT_EQ(c.cell, cell) << c.spatial;
        // -0.0f == 0.0f is true, so the comparison above can't tell a negative zero from a
        // positive one and only signbit shows it. Without normalising, floor(-0.0 / 28) would stay
        // -0.0. The check runs for the rows that expect 0 in x.
        if (c.cell.first == 0.0f) { EXPECT_FALSE(std::signbit(cell.first)) << c.spatial; }
    }
}

// The text lists the matrix by rows while `matrix` is indexed column first, so piece n (from 0)
// lands in matrix[n % 4][n / 4]. Piece 1, the value 2, goes to matrix[1][0], and piece 4, the
// value 5, goes to matrix[0][1]. An empty piece keeps its place and reads as 0, so the pieces
// after it don't shift.
TEST(LevelDataTest, ProjectionsAreReadRowByRowAndAMalformedMatrixAbortsTheLevel) {
    const std::unique_ptr<LevelData> data = readLevel(
        "<level tileSize='28'><tile id='t'>"
        "<projection id='1' projMatrix='1,2,3,4,5,,7,8,9,10,11,12,13,14,15,16' diffU='0.5' offsetV='2'>rock.png</projection>"
        "<projection id='1' projMatrix=''>second.png</projection>"
        "<projection id='2'>rock.PNG</projection>"
        "</tile></level>");
    const ProjectionMap& projections = data->getGridBuilder()->getTiles().begin()->second->getProjections();
    // Three projections make two entries because two share id 1. The repeated one has an empty
    // projMatrix and the last has none, and neither aborts the level.
    ASSERT_EQ(2u, projections.size());
    // The key is "TileProjection" followed by the id. at() throws when a key is missing, where
    // operator[] would add an empty entry, which a const map doesn't allow.
    const std::pair<std::string, AtlasInfoPtr>& first = projections.at("TileProjection1");
    // The first projection of a key stays; the texture loses ".png" but not ".PNG".
    EXPECT_EQ("rock", first.first);
    EXPECT_EQ("rock.PNG", projections.at("TileProjection2").first);
    EXPECT_EQ(2.0f, first.second->matrix[1][0]);  // row 0, column 1
    EXPECT_EQ(5.0f, first.second->matrix[0][1]);  // row 1, column 0
    EXPECT_EQ(0.0f, first.second->matrix[1][1]);  // the empty piece
    EXPECT_EQ(16.0f, first.second->matrix[3][3]);
    EXPECT_EQ(0.5f, first.second->diffU);
    // diffV and offsetU aren't in the XML, so these two lines pin the defaults: 1 for a diff and 0
    // for an offset, independently for U and V.
    EXPECT_EQ(1.0f, first.second->diffV);
    EXPECT_EQ(0.0f, first.second->offsetU);
    EXPECT_EQ(2.0f, first.second->offsetV);

    // A try block is used instead of EXPECT_THROW because the message is checked too. FAIL()
    // returns from the test without throwing, so the handler below can't swallow it.
    try {
        readLevel("<level tileSize='28'><tile id='t'><projection id='1' "
                  "projMatrix='1,0,0,0,0,1,0,0,0,0,1,0,0,0,0'>a</projection></tile></level>");
        FAIL() << "a 15-piece matrix was accepted";
    } catch (const BuilderFailure& failure) {
        EXPECT_EQ("Projection matrix found with malformed rotation specification.  Resave level.", failure.message());
    }
}

// The four texts fail for different reasons: nothing at all, a tag cut short, no element, and a
// closing tag that doesn't match the open one. Each has to surface as BuilderFailure, so callers
// need to catch only that type.
TEST(LevelDataTest, UnreadableDocumentsFailWithTheLevelsName) {
    const char* documents[] = {"", "<level", "no markup at all", "<a><b></a>"};
    for (const char* document : documents) {
        EXPECT_THROW(readLevel(document), BuilderFailure) << document;
    }
    // Nesting too deep for the recursive parser is refused before it parses.
    std::string deep = "<level>";
    // Two elements a pass make 10,000 open levels below the root. A parser that recurses once per
    // element could exhaust the stack at such a depth, which would end the whole test process
    // instead of throwing something the next line can catch.
    for (int i = 0; i < 5000; ++i) deep += "<tile id='x'><members>";
    EXPECT_THROW(readLevel(deep), BuilderFailure);
}

// Pieces are compared as they stand, without trimming: "LOW, MEDIUM" yields " MEDIUM" with its
// leading space, which is not MEDIUM, so the model is dropped. The filter works only when both
// sides have something to compare: an empty configured lod lets a LOW model through, just as an
// empty list does for HIGH.
TEST(LevelDataTest, AModelsLodListMustNameTheConfiguredLodExactly) {
    struct Case {
        const char* lodText;
        const char* configured;
        bool built;
    } cases[] = {
        {"LOW,MEDIUM", "MEDIUM", true},
        {"LOW,MEDIUM", "HIGH", false},
        {"LOW, MEDIUM", "MEDIUM", false},
        {"LOW,,MEDIUM", "MEDIUM", true},
        // An unmatched quote fails the split, an empty element names nothing: both let it through.
        {"\"LOW,MEDIUM", "HIGH", true},
        {"", "HIGH", true},
        {"LOW", "", true},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<LevelData> data =
            readLevel(std::string("<level tileSize='28'><model id='m' goId='tree.oak'><lod>") + c.lodText +
                          "</lod></model></level>",
                      c.configured);
        // The model stands outside any tile, so it would be a child of the grid, and a count of 0
        // or 1 tells whether the filter let it through.
        EXPECT_EQ(c.built ? 1u : 0u, data->getGridBuilder()->getChildren().size()) << c.lodText << " / " << c.configured;
    }
}

TEST(LevelDataTest, ModelsNameTheirDefinitionByGoIdOrScriptAndJoinTheTileBeforeThem) {
    testsupport::ScopedLogLevel open("com.corvane.client.LevelData", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const std::unique_ptr<LevelData> data = readLevel(
        "<level tileSize='28'>"
        "<model id='before' goId='rock'/>"
        "<tile id='t'><members><staticFx id='fx.in.tile'><fxConfig>\"fx.a\"</fxConfig></staticFx></members></tile>"
        "<model id='oak' goId='tree.oak'><spatial><translation x='3'/></spatial><mungedObstruction/></model>"
        "<model id='door' goId='tree.oak'><script goId='rock'/></model>"
        "<model id='config'><goConfig>{ x = 1 }</goConfig></model>"
        "<model goId='tree.oak'/>"
        "</level>");
    // Document order decides the owner: `before` precedes the tile and goes to the grid, while the
    // later models join the tile although they are its siblings in the XML and not nested in it.
    ASSERT_EQ(1u, data->getGridBuilder()->getChildren().size());
    EXPECT_EQ("before", data->getGridBuilder()->getChildren()[0]->getId());
    // The static FX inside the tile's members is the grid's.
    ASSERT_EQ(1u, data->getGridBuilder()->getStaticFX().size());
    EXPECT_EQ("fx.in.tile", data->getGridBuilder()->getStaticFX()[0]->getId());

    const std::vector<AbstractSceneNodeBuilderPtr>& children = tileChildren(*data);
    // Four models follow the tile but only three are built, in document order. The last has no id,
    // so it is logged and skipped without failing the level.
    ASSERT_EQ(3u, children.size());
    const StaticModelBuilderPtr oak = eng::dynamicHandleCast<StaticModelBuilder>(children[0]);
    ASSERT_TRUE(oak);
    // The cast above would succeed for a scripted model too, since a SceneObjectBuilder can also
    // be used as a StaticModelBuilder. This line is what shows that a model without a script
    // element gets the plain builder.
    EXPECT_FALSE(isSceneObjectBuilder(*oak));
    EXPECT_EQ("tree.oak", oak->cgoId);
    EXPECT_TRUE(oak->inTile);
    EXPECT_TRUE(oak->mungedObstruction);
    EXPECT_EQ(3.0f, oak->transform.translation.x);
    const SceneObjectBuilderPtr door = eng::dynamicHandleCast<SceneObjectBuilder>(children[1]);
    ASSERT_TRUE(door);
    // The two goIds don't compete: the script's becomes the script name, and the model's own stays
    // the definition id.
    EXPECT_EQ("rock", door->getScriptName());
    EXPECT_EQ("tree.oak", door->cgoId);
    const StaticModelBuilderPtr config = eng::dynamicHandleCast<StaticModelBuilder>(children[2]);
    // goConfig is kept verbatim, with its braces, and takes the place of an id, so cgoId stays
    // empty.
    EXPECT_EQ("{ x = 1 }", config->cgoConfig);
    EXPECT_TRUE(config->cgoId.empty());
    EXPECT_EQ(1u, capture.count("static model with missing ID attribute"));
}

TEST(LevelDataTest, ANavigableModelGeneratesItsDefinitionText) {
    testsupport::ScopedLogLevel open("com.corvane.client.LevelData", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const std::unique_ptr<LevelData> data = readLevel(
        "<level tileSize='28'>"
        "<model id='lamp' animated='YES'>"
        "<renderType>fieldLamp</renderType><navmesh disabled='true'>lampNav</navmesh><texture>crate</texture>"
        "<projection id='2'/><projection/><lightDisabled/><obstruction>o</obstruction><sparkle/>"
        "</model>"
        "<model id='door'><script goId='door.cgo'/><dynamicObstruction>d</dynamicObstruction>"
        "<alternateObstruction>a</alternateObstruction><navmesh>n</navmesh></model>"
        "</level>");
    const std::vector<AbstractSceneNodeBuilderPtr>& children = data->getGridBuilder()->getChildren();
    ASSERT_EQ(2u, children.size());
    const StaticModelBuilderPtr lamp = eng::dynamicHandleCast<StaticModelBuilder>(children[0]);
    // The whole text is compared, so key order, spacing and commas are all pinned. The disabled
    // navmesh leaves no navMesh key. A projection with an id adds it to the enum name, as in
    // Projection2, and one without an id gives plain Projection. Each projection and lightDisabled
    // writes an entry of its own. The three closing braces end the material's parameters, the
    // material and the outer parameters.
    EXPECT_EQ("script = \"cgo.model.navigable\", parameters = { "
              "renderingType = { type = \"ANIMATION_JAVASCRIPT\", name = \"fieldLamp\" }, "
              "obstructionMesh = \"o\", "
              "material = {script = \"cgo.material.opaque\", parameters = { baseTexture = \"crate\", "
              "receivesProjectionLight = ReceivesProjectionLightType.Projection2, "
              "receivesProjectionLight = ReceivesProjectionLightType.Projection, "
              "receivesProjectionLight = Receives.ProjectionLightType.None, "
              "loadArdorRenderStates = true }}}",
              lamp->cgoConfig);
    // The level has no tile, so the model belongs to the grid and isn't marked as being in one.
    EXPECT_FALSE(lamp->inTile);
    EXPECT_EQ(1u, capture.count("unknown element in model: `sparkle'"));

    const SceneObjectBuilderPtr door = eng::dynamicHandleCast<SceneObjectBuilder>(children[1]);
    ASSERT_TRUE(door);
    EXPECT_EQ("door.cgo", door->getScriptName());
    // `door`, which has a script, ends its material with highlightable, while `lamp`, which has
    // none, does not. The script's goId appears in the script name above and not in this text.
    EXPECT_EQ("script = \"cgo.model.navigable\", parameters = { dynamicObstructionMesh = \"d\", "
              "alternateObstructionMesh = \"a\", navMesh = \"n\", "
              "material = {script = \"cgo.material.opaque\", parameters = { loadArdorRenderStates = true, "
              "highlightable = true }}}",
              door->cgoConfig);

    // A model as the sample field has one (no script): its text reads without an error (no comma
    // before a closing brace) and its dotted type keys name registered definition types.
    const std::unique_ptr<LevelData> field =
        readLevel("<level tileSize='28'><model id='lamp'><renderType>fieldLamp</renderType><texture>crate</texture>"
                  "</model><model id='door'><script goId='door.cgo'/></model></level>");
    for (const AbstractSceneNodeBuilderPtr& child : field->getGridBuilder()->getChildren()) {
        // The handle from the cast is gone after this statement, but the reference stays valid
        // because the grid still holds the builder that owns the string.
        const std::string& text = eng::dynamicHandleCast<StaticModelBuilder>(child)->cgoConfig;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        LuaParser parser(nullptr, "level model",
                         eng::ByteBufferHandle(new eng::ByteBuffer(bytes, bytes + text.size())));
        // Errors are counted before a state is made from the parser, so a malformed text is
        // reported as such and not only as a factory that can't be found.
        EXPECT_EQ(0, parser.errorCount()) << text;
        LuaStatePtr state = parser.createState();
        EXPECT_NO_THROW(AbstractCGOFactoryRegistry::instance().findFactory("level model", *state)) << text;
    }
}

// A definition needs an id, a script goId and overrides together. wolf.1 and tree have all three.
// wolf.2 lacks overrides and wolf.3 names an entityId instead of a goId, and both are passed over
// without a log line.
TEST(LevelDataTest, DerivedDefinitionsAreCollectedUnderTheElementsIdUnlessReloading) {
    const char* xml = "<level tileSize='28'>"
                      "<monster id='wolf.1'><script goId='monster.wolf'><cgoOverrides>health = 3</cgoOverrides></script></monster>"
                      "<monster id='wolf.2'><script goId='monster.wolf'/></monster>"
                      "<monster id='wolf.3'><script entityId='e.3'/></monster>"
                      "<monster id='wolf.4'><script/></monster>"
                      "<monster><script goId='x'><cgoOverrides>y</cgoOverrides></script></monster>"
                      "<model id='tree' goId='x'><script goId='tree'><cgoOverrides>x = 1</cgoOverrides></script></model>"
                      "</level>";
    testsupport::ScopedLogLevel open("com.corvane.client.LevelData", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const std::unique_ptr<LevelData> data = readLevel(xml);
    ASSERT_EQ(2u, data->getCgoDefinitions().size());
    EXPECT_EQ("wolf.1", data->getCgoDefinitions()[0].name);
    // The element's id names the definition, the script's goId becomes its parent, and the
    // override text is pasted unchanged between the braces of the parameters.
    EXPECT_EQ("{ parent=\"monster.wolf\", parameters={ health = 3 } }", data->getCgoDefinitions()[0].text);
    EXPECT_EQ("tree", data->getCgoDefinitions()[1].name);
    EXPECT_EQ("{ parent=\"tree\", parameters={ x = 1 } }", data->getCgoDefinitions()[1].text);
    // wolf.4 accounts for this line, as its script has neither goId nor entityId.
    EXPECT_EQ(1u, capture.count("CGO with missing goId attribute"));
    EXPECT_EQ(1u, capture.count("Monster with missing ID attribute"));
    // Monsters build nothing; the model names the derived definition.
    ASSERT_EQ(1u, data->getGridBuilder()->getChildren().size());
    EXPECT_EQ("tree", eng::dynamicHandleCast<SceneObjectBuilder>(data->getGridBuilder()->getChildren()[0])->getScriptName());

    // The same document is read again as a reload. The definitions are no longer collected, but
    // the builders are made as before, so the model still gets its script name.
    const std::unique_ptr<LevelData> reloaded = readLevel(xml, "HIGH", true);
    EXPECT_TRUE(reloaded->getCgoDefinitions().empty());
    EXPECT_EQ("tree", eng::dynamicHandleCast<SceneObjectBuilder>(reloaded->getGridBuilder()->getChildren()[0])->getScriptName());
}

TEST(LevelDataTest, PropsAndMungesCarryTheirRangesAndDefinitions) {
    testsupport::ScopedLogLevel open("com.corvane.client.LevelData", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const std::unique_ptr<LevelData> data = readLevel(
        "<level tileSize='28'>"
        "<prop id='coin'><script goId='prop.coin'/><spatial><translation x='2' z='6'/></spatial>"
        "<indices><mesh name='m' start='3' end='9'/><obstruction name='o' start='0' end='x'/><other/></indices></prop>"
        "<prop id='broken'><script goId='prop.coin'/><indices><mesh name='m' start='0' end='3'/>"
        "<mesh name='m' start='3'/></indices></prop>"
        "<prop id='scriptless'/><prop><script goId='p'/></prop>"
        "<propMunge id='munge'><goConfig>{ m = 1 }</goConfig><spatial><translation y='4'/></spatial></propMunge>"
        "<propMunge id='bare'/><propMunge/>"
        "</level>");
    const std::vector<AbstractSceneNodeBuilderPtr>& children = data->getGridBuilder()->getChildren();
    // Only coin and munge survive. A prop needs an id and a script, and a munge needs an id and a
    // goConfig; those without are dropped one by one while the rest of the level loads.
    ASSERT_EQ(2u, children.size());
    const PropLevelBuilderPtr coin = eng::dynamicHandleCast<PropLevelBuilder>(children[0]);
    ASSERT_TRUE(coin);
    EXPECT_EQ("prop.coin", coin->cgoId);
    EXPECT_EQ(6.0f, coin->transform.translation.z);
    // `coin` has one mesh and one obstruction, and each kind goes to its own list. The unknown
    // element beside them adds to neither.
    ASSERT_EQ(1u, coin->getRenderRanges().size());
    EXPECT_EQ("m", coin->getRenderRanges()[0].meshName);
    EXPECT_EQ(3, coin->getRenderRanges()[0].first);
    EXPECT_EQ(9, coin->getRenderRanges()[0].end);
    ASSERT_EQ(1u, coin->getObstructionRanges().size());
    EXPECT_EQ(0, coin->getObstructionRanges()[0].end);  // not a number: left at 0
    // A missing end costs `broken` the whole prop, although its first mesh is complete. An end
    // that is present but unreadable, like the x of coin's obstruction, only becomes 0.
    EXPECT_EQ(1u, capture.count("No end index defined for prop definition broken"));
    EXPECT_EQ(1u, capture.count("prop replacement with missing ID attribute"));

    const MungePropLevelBuilderPtr munge = eng::dynamicHandleCast<MungePropLevelBuilder>(children[1]);
    ASSERT_TRUE(munge);
    EXPECT_EQ("{ m = 1 }", munge->cgoConfig);
    // Unlike a model, a munge is marked as in a tile even when it is a child of the grid, as here
    // where the level has no tile.
    EXPECT_TRUE(munge->inTile);
    EXPECT_EQ(4.0f, munge->transform.translation.y);
    EXPECT_EQ(1u, capture.count("Error parsing prop munge for bare"));
    EXPECT_EQ(1u, capture.count("munged prop with missing ID attribute"));
}

TEST(LevelDataTest, StaticFxAttachmentsFollowWhereTheyStandAndTheirAttachPoint) {
    testsupport::ScopedLogLevel open("com.corvane.client.LevelData", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    const std::unique_ptr<LevelData> data = readLevel(
        "<level tileSize='28'>"
        "<staticFx id='top'><spatial><translation x='1'/></spatial><attachPoint type='Node' name='n'/>"
        "<fxConfig>\"fx.a\"</fxConfig></staticFx>"
        "<staticFx id='low'><lod>LOW</lod></staticFx>"
        "<model id='lamp'><fx>"
        "<staticFx id='point'><spatial><translation x='5'/></spatial><attachPoint type='Point' name='tip'/></staticFx>"
        "<staticFx id='node'><spatial><translation x='2'/></spatial><attachPoint type='Node' name='arm'/></staticFx>"
        "<staticFx id='odd'><attachPoint type='Odd' name='x'/></staticFx>"
        "<staticFx/><other id='x'/>"
        "</fx></model>"
        "<levelFx><staticFx id='fog'/><light id='sun'><lod>LOW</lod></light><staticFx/></levelFx>"
        "</level>");
    const std::vector<StaticFXBuilderPtr>& gridFx = data->getGridBuilder()->getStaticFX();
    // `top` and `fog` remain. `low` is left out because its lod doesn't name HIGH, and the light
    // under levelFx adds no static FX.
    ASSERT_EQ(2u, gridFx.size());
    // With no parent to attach to, the attach point is ignored with a warning and the FX is placed
    // in the world by its own translation.
    EXPECT_EQ(AttachmentType::World, gridFx[0]->attachment.kind);
    EXPECT_EQ(1.0f, gridFx[0]->attachment.offset.translation.x);
    EXPECT_TRUE(gridFx[0]->attachment.pointName.empty());
    EXPECT_EQ("\"fx.a\"", gridFx[0]->parameters);
    EXPECT_FALSE(gridFx[0]->global);
    EXPECT_EQ(1u, capture.count("attachment type specified for FX `top' but FX is not attached to a parent"));
    EXPECT_EQ("fog", gridFx[1]->getId());
    // Standing under levelFx is what makes an FX global; `top`, directly under the level, is not.
    EXPECT_TRUE(gridFx[1]->global);
    // One nameless FX stands in the model and the other under levelFx, so both places check for
    // the id.
    EXPECT_EQ(2u, capture.count("static FX with missing ID attribute"));

    const StaticModelBuilderPtr lamp = eng::dynamicHandleCast<StaticModelBuilder>(data->getGridBuilder()->getChildren()[0]);
    const std::vector<StaticFXBuilderPtr>& modelFx = lamp->getStaticFX();
    ASSERT_EQ(3u, modelFx.size());
    EXPECT_EQ(AttachmentType::Local, modelFx[0]->attachment.kind);
    EXPECT_EQ(AttachmentType::AttachmentPoint, modelFx[0]->attachment.pointType);
    EXPECT_EQ("tip", modelFx[0]->attachment.pointName);
    // A Point attachment drops the FX's own translation, so the 5 in the XML becomes 0. A Node
    // attachment keeps it as an offset from the node, which is why the second FX still has its 2.
    EXPECT_EQ(0.0f, modelFx[0]->attachment.offset.translation.x);
    EXPECT_EQ(AttachmentType::Node, modelFx[1]->attachment.pointType);
    EXPECT_EQ("arm", modelFx[1]->attachment.pointName);
    EXPECT_EQ(2.0f, modelFx[1]->attachment.offset.translation.x);
    // An unknown attachment type is logged and its point name dropped, but the FX is still built
    // on the model.
    EXPECT_TRUE(modelFx[2]->attachment.pointName.empty());
    EXPECT_EQ(1u, capture.count("unknown attachment type `Odd'"));
}

// The attributes present choose the form: x, y, z and w together are a quaternion, and w alone
// leads to the matrix elements. In the second model w='5' therefore has no effect, and r1c1, which
// is absent, counts as 1.
TEST(LevelDataTest, RotationsComeAsQuaternionsOrAsMatrices) {
    const std::unique_ptr<LevelData> data = readLevel(
        "<level tileSize='28'>"
        "<model id='q' goId='a'><spatial><rotation x='0' y='1' z='0' w='0'/><scale x='2'/></spatial></model>"
        // Only w: a matrix, whose missing elements are the identity's; a quarter turn about y.
        "<model id='m' goId='a'><spatial><rotation w='5' r0c0='0' r0c2='-1' r2c0='1' r2c2='0'/></spatial></model>"
        "</level>");
    const std::vector<AbstractSceneNodeBuilderPtr>& children = data->getGridBuilder()->getChildren();
    const eng::EngTransform& q = children[0]->transform;
    EXPECT_EQ(1.0f, q.rotation.y);
    EXPECT_EQ(0.0f, q.rotation.w);
    EXPECT_EQ(2.0f, q.scale.x);
    // A scale axis that isn't given is 1, so scaling x alone doesn't flatten the model.
    EXPECT_EQ(1.0f, q.scale.y);
    const eng::EngTransform& m = children[1]->transform;
    // A quarter turn has a half angle of 45 degrees, whose sine and cosine are both about 0.7071.
    // The absolute values are compared because a quaternion and its negation describe the same
    // rotation. The tolerance covers the rounding of the conversion.
    EXPECT_NEAR(0.7071f, std::fabs(m.rotation.y), 1e-3f);
    EXPECT_NEAR(0.7071f, std::fabs(m.rotation.w), 1e-3f);
}

// Only the four lower-case endings png, dds, pvr and gnf are removed, and just the last one, so
// "a.b.dds" keeps its inner dot.
TEST(LevelDataTest, TextureExtensionsAndCommaPieces) {
    const std::pair<const char*, const char*> names[] = {
        {"rock.png", "rock"}, {"rock.PNG", "rock.PNG"}, {"rock.", "rock."}, {"a.b.dds", "a.b"},
        {"x.pvr", "x"},       {"x.gnf", "x"},           {"x.jpg", "x.jpg"}, {"plain", "plain"},
    };
    for (const auto& name : names) EXPECT_EQ(name.second, stripTextureExtension(name.first)) << name.first;
    // Empty pieces are kept, also after a trailing comma, so the number of pieces is the number of
    // commas plus one. Dropping them would shift every later value in a list where position
    // matters. Empty text follows the same rule and gives one empty piece, not an empty list.
    EXPECT_EQ(std::vector<std::string>({"a", "", "b", ""}), splitAtCommas("a,,b,"));
    EXPECT_EQ(std::vector<std::string>({""}), splitAtCommas(""));
}

} // namespace LevelDataTest
