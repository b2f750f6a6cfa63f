// The static level on the fake scene: builder trees (walk orders, placement, nodes collected under
// the parent), the grid builder's distribution of static FX over the tiles, the grid node's
// window of tiles around a moving focus, tiles entering and leaving the scene, and props filed by
// tile.
#include "fx/FXController.h"
#include "fx/WithdrawType.h"
#include "scene/builder/AbstractSceneNodeBuilder.h"
#include "scene/builder/GridBuilder.h"
#include "scene/builder/StaticFXBuilder.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/Tile.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Node>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace staticleveltest {

using namespace GameClient;

// A leaf builder that makes a plain node (and a nav node when asked) and records the visits.
class LeafBuilder : public AbstractSceneNodeBuilder {
public:
    // The builder only keeps the flag here. Nothing is made until build runs, so a leaf that is
    // added to a group but never built has no node.
    LeafBuilder(const std::string& id, bool withNav = false) : AbstractSceneNodeBuilder(nullptr, id), withNav(withNav) {}
    void build(const eng::Handle<LevelScene>&, const eng::Handle<TileBuilder>&) override {
        setNode(eng::Handle<eng::Spatial>(new eng::Node));
        // The call is made for its side effect: asking for the nav node creates it, so a leaf
        // built with withNav brings navigation geometry to its parent and a plain one brings none.
        if (withNav) getNavNode();
    }
    void validate() override {}
    bool withNav;
};

// A group whose build makes its own node and nothing else. It doesn't build its children, so a
// test that needs their nodes builds each child itself and then calls attachChildren on the group.
class GroupBuilder : public AbstractGroupBuilder {
public:
    explicit GroupBuilder(const std::string& id) : AbstractGroupBuilder(nullptr, id) {}
    void build(const eng::Handle<LevelScene>&, const eng::Handle<TileBuilder>&) override {
        setNode(eng::Handle<eng::Spatial>(new eng::Node));
    }
};

// Keeps the ids in the order of the visits, so a walk can be compared with a plain list of names.
class Recorder : public BuilderVisitor {
public:
    void visit(const AbstractSceneNodeBuilderPtr& builder) override { ids.push_back(builder->getId()); }
    std::vector<std::string> ids;
};

// Walks the tree with a fresh recorder each time, so two walks of one tree don't mix their ids.
// With childrenFirst false a builder comes before its children, with true after them.
std::vector<std::string> walk(const AbstractSceneNodeBuilderPtr& root, bool childrenFirst) {
    eng::Handle<Recorder> recorder(new Recorder);
    root->accept(recorder, childrenFirst);
    return recorder->ids;
}

// The tree is root(group(a, b), c). Siblings keep the order in which they were added in both
// walks; only the place of a parent relative to its children changes. A group without children
// still visits itself.
TEST(SceneNodeBuilders, WalksVisitEveryBuilderBeforeOrAfterItsChildren) {
    eng::Handle<GroupBuilder> root(new GroupBuilder("root"));
    eng::Handle<GroupBuilder> group(new GroupBuilder("group"));
    group->addChild(new LeafBuilder("a"));
    group->addChild(new LeafBuilder("b"));
    root->addChild(group);
    root->addChild(new LeafBuilder("c"));
    EXPECT_EQ((std::vector<std::string>{"root", "group", "a", "b", "c"}), walk(root, false));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "group", "c", "root"}), walk(root, true));
    EXPECT_EQ((std::vector<std::string>{"empty"}), walk(new GroupBuilder("empty"), false));
}

// The child's offset is scaled, then turned, then moved: (1, 0, 0) becomes (2, 0, 0) by the scale,
// (0, 0, -2) by the quarter turn about y, and (10, 0, -2) by the parent's position. Another order
// would give another point.
TEST(SceneNodeBuilders, APlacementComposesWithItsParentsScaleTurnAndPosition) {
    eng::Handle<GroupBuilder> parent(new GroupBuilder("parent"));
    parent->transform.scale = glm::vec3(2.0f);
    parent->transform.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    parent->transform.translation = glm::vec3(10.0f, 0.0f, 0.0f);
    eng::Handle<LeafBuilder> child(new LeafBuilder("child"));
    child->transform.translation = glm::vec3(1.0f, 0.0f, 0.0f);
    parent->addChild(child);
    // The parent is the root here, so it starts from a default transform. The call reaches the
    // child too, which the test never touches directly.
    parent->propagateTransform(eng::EngTransform());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(glm::vec3(10.0f, 0.0f, -2.0f)[i], child->transform.translation[i], 1e-5f);
        EXPECT_NEAR(2.0f, child->transform.scale[i], 1e-6f);
    }
    // The propagation overwrites the child's local transform with the composed one, so both fields
    // hold the same world placement afterwards.
    EXPECT_EQ(child->transform, child->globalTransform);
}

TEST(SceneNodeBuilders, NavigationGeometryCollectsUnderTheParentsOwnNavNode) {
    testsupport::SceneKit kit;
    eng::Handle<GroupBuilder> parent(new GroupBuilder("parent"));
    parent->transform.translation = glm::vec3(3.0f, 0.0f, 0.0f);
    eng::Handle<LeafBuilder> plain(new LeafBuilder("plain"));
    eng::Handle<LeafBuilder> walkable(new LeafBuilder("walkable", true));
    parent->addChild(plain);
    parent->addChild(walkable);
    // This leaf is added but never built, so attachChildren meets a child without a node and has
    // to pass over it.
    eng::Handle<LeafBuilder> nothing(new LeafBuilder("nothing"));
    parent->addChild(nothing);
    // Every builder that should contribute is built before attachChildren, which gathers the nodes
    // that exist by then.
    parent->build(kit.scene, eng::Handle<TileBuilder>());
    plain->build(kit.scene, eng::Handle<TileBuilder>());
    walkable->build(kit.scene, eng::Handle<TileBuilder>());
    parent->attachChildren(kit.scene);

    ASSERT_TRUE(parent->getNavNode());
    EXPECT_EQ("parentNav", parent->getNavNode()->getName());
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, 0.0f), parent->getNavNode()->getTranslation());
    // Of the three children only walkable made a nav node, so one arrives here, while the visible
    // nodes of plain and walkable make the two under the parent's own node.
    EXPECT_EQ(1u, parent->getNavNode()->getNumberOfChildren());
    EXPECT_EQ(2u, parent->getNode()->getNumberOfChildren()) << "the builder without nodes adds nothing";
    EXPECT_FALSE(parent->getObstructionNode(false)) << "asked without create, nothing is made";
    EXPECT_EQ("plain", plain->getNode()->getName());
}

TEST(SceneNodeBuilders, APrintedBuilderEndsWithItsId) {
    std::ostringstream text;
    eng::Handle<LeafBuilder>(new LeafBuilder("model.7"))->print(text);
    EXPECT_NE(std::string::npos, text.str().find(" [id = model.7]"));
}

// Static FX builders placed in the world at a point, as the reader places top-level FX.
StaticFXBuilderPtr worldFX(const std::string& id, const glm::vec3& at, bool global = false) {
    // The FX gets its position only through the offset of its world attachment, and that is the
    // point the grid sorts it by. A global FX belongs to the whole level and stays with the grid
    // whatever its position.
    StaticFXBuilderPtr fx(new StaticFXBuilder(nullptr, id));
    eng::EngTransform offset;
    offset.translation = at;
    fx->attachment = AttachmentType::worldRoot(offset);
    fx->global = global;
    return fx;
}

// Looks the FX up by id, not by handle, and answers false for a tile without FX.
bool holds(const TileBuilderPtr& tile, const std::string& fxId) {
    for (const auto& fx : tile->getStaticFX())
        if (fx->getId() == fxId) return true;
    return false;
}

// The tiles are 28 units wide and a cell is the floor of position over size: x = 30 gives column
// 1, x = -0.5 gives column -1. The level has only columns 0 and 1, so the grid must make the tile
// for the last one itself.
TEST(GridBuilderTest, StaticFXGoToTheTileUnderThemAndAnEmptyTileIsMadeWhereTheLevelHasNone) {
    testsupport::SceneKit kit;
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.builder", eng::LEVEL_WARN);
    GridBuilderPtr grid(new GridBuilder(nullptr));
    EXPECT_EQ(28.0f, grid->tileSize);
    for (float column : {0.0f, 1.0f})
        grid->addTile(new TileBuilder(nullptr, "tile", TileKey(column, 0.0f), ProjectionMap()));
    // The comparison below relies on the first entry being the tile at (0, 0), the lower of the
    // two keys.
    const TileBuilderPtr first = grid->getTiles().begin()->second;
    grid->addTile(new TileBuilder(nullptr, "second", TileKey(0.0f, 0.0f), ProjectionMap()));
    EXPECT_EQ(first, grid->getTiles().at(TileKey(0.0f, 0.0f))) << "a key already taken keeps the first";

    grid->addStaticFX(worldFX("fx.east", glm::vec3(30.0f, 0.0f, 5.0f)));
    grid->addStaticFX(worldFX("fx.west", glm::vec3(-0.5f, 0.0f, 10.0f)));
    grid->addStaticFX(worldFX("fx.zero", glm::vec3(-0.0f, 0.0f, 1.0f)));
    // It stands at the same point as fx.east, so only its global flag can keep it out of the tile
    // at column 1.
    grid->addStaticFX(worldFX("fx.level", glm::vec3(30.0f, 0.0f, 5.0f), true));
    // NaN has no cell. The FX must neither be dropped nor make a tile, and it causes the one
    // warning counted below.
    grid->addStaticFX(worldFX("fx.lost", glm::vec3(NAN, 0.0f, 5.0f)));
    grid->build(kit.scene, eng::Handle<TileBuilder>());

    EXPECT_TRUE(holds(grid->getTiles().at(TileKey(1.0f, 0.0f)), "fx.east"));
    EXPECT_TRUE(holds(grid->getTiles().at(TileKey(0.0f, 0.0f)), "fx.zero"));
    // Checked with ASSERT because the at() on the next line would throw if the tile had not been
    // made.
    ASSERT_EQ(1u, grid->getTiles().count(TileKey(-1.0f, 0.0f)));
    const TileBuilderPtr made = grid->getTiles().at(TileKey(-1.0f, 0.0f));
    EXPECT_EQ("builder-empty.-1.0", made->getId());
    EXPECT_TRUE(holds(made, "fx.west"));
    std::vector<std::string> kept;
    for (const auto& fx : grid->getStaticFX()) kept.push_back(fx->getId());
    EXPECT_EQ((std::vector<std::string>{"fx.level", "fx.lost"}), kept)
        << "the level's FX and one without a finite position stay with the grid";
    EXPECT_EQ(1u, capture.count("is not at a finite position"));

    ASSERT_EQ(kit.scene->getGridNode(), grid->getSceneSpatial());
    EXPECT_EQ(3u, kit.scene->getGridNode()->getAllTiles().size()) << "a tile for every tile builder";
    EXPECT_TRUE(kit.scene->getGridNode()->getAttachedTiles().empty()) << "nothing is attached before the focus";
    EXPECT_EQ(kit.scene->getSceneNodeRoot().get(), kit.scene->getGridNode()->getSpatial()->getParent());

    // The earlier warning is cleared and the level lowered to trace, since the message about each
    // destroyed tile builder is below warning level. Three messages match the two given tiles and
    // the one made for fx.west.
    capture.clear();
    testsupport::ScopedLogLevel trace("com.corvane.client.scene.builder", eng::LEVEL_TRACE);
    grid->destroy();
    EXPECT_EQ(3u, capture.count("TileBuilder::destroy: 0 scene spatials, 0 scene objects"));
    EXPECT_TRUE(kit.scene->getDestroyList().empty()) << "the tiles own what was built";
}

TEST(GridBuilderTest, WithAWindowOfOneEveryFXGoesToTheOneTile) {
    testsupport::SceneKit kit;
    GridBuilderPtr grid(new GridBuilder(nullptr));
    // With more than one cell and 28-unit tiles this FX would fall in column -11, row 32. A window
    // of one skips that division, and the single tile is made by the grid, as none was added.
    grid->tileWindow = 1;
    grid->addStaticFX(worldFX("fx.far", glm::vec3(-300.0f, 0.0f, 900.0f)));
    grid->build(kit.scene, eng::Handle<TileBuilder>());
    ASSERT_EQ(1u, grid->getTiles().size());
    EXPECT_TRUE(holds(grid->getTiles().at(TileKey(0.0f, 0.0f)), "fx.far"));
}

// The grid of 28-unit tiles with a window of 3: the level has tiles at columns -1 to 2 of row 0.
class GridWindowTest : public ::testing::Test {
protected:
    GridWindowTest() {
        grid = new GridNode(kit.scene, eng::Handle<eng::Node>(new eng::Node("level")), 28.0f, 3);
        kit.scene->setGridNode(grid);
        std::vector<TilePtr> tiles;
        // Steps of 1.0 are exact in float, so the loop ends after column 2 with four tiles. Rows
        // -1 and 1 are left without tiles on purpose: a window around row 0 then has to fill them
        // with empty ones.
        for (float column = -1.0f; column <= 2.0f; column += 1.0f)
            tiles.push_back(new Tile(kit.scene, eng::Handle<eng::Node>(new eng::Node("t")), TileKey(column, 0.0f),
                                     BuiltinTextureMap(), 28.0f, 3));
        grid->registerTiles(tiles);
    }

    // Reduces the attached tiles to their keys, so that a window can be compared as a set, without
    // regard to the tiles themselves.
    std::set<TileKey> attached() const {
        std::set<TileKey> keys;
        for (const auto& entry : grid->getAttachedTiles()) keys.insert(entry.first);
        return keys;
    }

    // The nine keys of the 3 by 3 block centred on the cell, matching the fixture's window of 3.
    // For example, window(1, 0) covers columns 0 to 2 and rows -1 to 1.
    static std::set<TileKey> window(float column, float row) {
        std::set<TileKey> keys;
        for (float c = column - 1; c <= column + 1; c += 1.0f)
            for (float r = row - 1; r <= row + 1; r += 1.0f) keys.insert(TileKey(c, r));
        return keys;
    }

    // Declared before grid, so the grid's handle is released first and the scene it was built on
    // is still there at that moment.
    testsupport::SceneKit kit;
    GridNodePtr grid;
};

TEST_F(GridWindowTest, TheFocusAttachesItsWindowAndFollowsAPointThatLeavesTheTileByMoreThanAMargin) {
    grid->setFocus(glm::vec3(10.0f, 0.0f, 10.0f));
    EXPECT_EQ(window(0, 0), attached());
    ASSERT_TRUE(grid->getCurrentTile());
    EXPECT_EQ(TileKey(0.0f, 0.0f), grid->getCurrentTile()->getKey());
    EXPECT_EQ("empty.0.-1", grid->getAllTiles().at(TileKey(0.0f, -1.0f))->getName())
        << "cells without a tile get an empty one";
    EXPECT_EQ(grid->getSpatial().get(), grid->getAllTiles().at(TileKey(-1.0f, 0.0f))->getSpatial()->getParent());
    // Nine entries, one for each cell of a 3 by 3 window.
    EXPECT_EQ(9u, grid->getAllTiles().at(TileKey(0.0f, 0.0f))->getNeighbours().size());

    // The tile ends at x = 28. One unit past it keeps the current tile and two units move on, so a
    // point that wavers along an edge doesn't attach and detach tiles at every step.
    grid->moveFocus(glm::vec3(29.0f, 0.0f, 10.0f));
    EXPECT_EQ(TileKey(0.0f, 0.0f), grid->getCurrentTile()->getKey()) << "1 unit past the edge: within the margin";
    EXPECT_EQ(window(0, 0), attached());

    grid->moveFocus(glm::vec3(30.0f, 0.0f, 10.0f));
    EXPECT_EQ(TileKey(1.0f, 0.0f), grid->getCurrentTile()->getKey());
    EXPECT_EQ(window(1, 0), attached()) << "column -1 went, column 2 came";
    // A tile that leaves the window loses its parent but stays registered, so it can be attached
    // again later.
    EXPECT_FALSE(grid->getAllTiles().at(TileKey(-1.0f, 0.0f))->getSpatial()->getParent());

    // 200 / 28 is about 7.1, so column 7. Its window, columns 6 to 8, shares no cell with the one
    // before, and every tile there is a new empty one.
    grid->moveFocus(glm::vec3(200.0f, 0.0f, 10.0f));
    EXPECT_EQ(window(7, 0), attached()) << "a point outside the window takes the focus afresh";
}

TEST_F(GridWindowTest, TilesAreLinkedWhileBothAreAttachedAndTheGridsFXComeAndGoWithThem) {
    eng::Handle<testsupport::RecordingFXController> fx(new testsupport::RecordingFXController(
        kit.scene, "tile.fx", WithdrawType::external(), kit.events));
    // Cells away from (0, 0), which would take the first focus and bring its window in.
    const TilePtr tile = grid->getAllTiles().at(TileKey(1.0f, 0.0f));
    std::vector<eng::Handle<SceneSpatial> > spatials;
    std::vector<eng::Handle<SceneObjectNode> > objects;
    std::vector<eng::Handle<FXController> > tileFX{fx};
    // The tile gets the FX as its only content; the nodes are null and the other lists empty.
    tile->setContents(eng::Handle<eng::Node>(), eng::Handle<eng::Node>(), spatials, objects, tileFX);

    grid->attachTileAt(TileKey(1.0f, 0.0f));
    grid->attachTileAt(TileKey(2.0f, 0.0f));
    EXPECT_EQ(2u, grid->getAttachedTiles().size());
    const TilePtr east = grid->getAllTiles().at(TileKey(2.0f, 0.0f));
    EXPECT_EQ(east, tile->getNeighbours().at(TileKey(2.0f, 0.0f)));
    EXPECT_EQ(tile, east->getNeighbours().at(TileKey(1.0f, 0.0f)));
    grid->detachAttachedTile(TileKey(1.0f, 0.0f));
    // The entry for the detached neighbour stays in the map with a null handle: at() finds the
    // key, and the value is empty. Both sides of the link are cleared.
    EXPECT_FALSE(east->getNeighbours().at(TileKey(1.0f, 0.0f)));
    EXPECT_FALSE(tile->getNeighbours().at(TileKey(2.0f, 0.0f)));
    grid->attachTileAt(TileKey(1.0f, 0.0f));
    EXPECT_EQ("deploy withdraw deploy", kit.events->joined());
}

TEST_F(GridWindowTest, TheGlobalFXDeployOnceWhenTheTilesAreRegistered) {
    // A second grid is needed, because the fixture has already registered tiles on its own and the
    // FX must be set before the first registration.
    GridNodePtr fresh(new GridNode(kit.scene, eng::Handle<eng::Node>(new eng::Node("level2")), 28.0f, 3));
    eng::Handle<testsupport::RecordingFXController> fx(new testsupport::RecordingFXController(
        kit.scene, "level.fx", WithdrawType::external(), kit.events));
    std::vector<eng::Handle<FXController> > global{fx};
    fresh->setStaticFX(global);
    fresh->registerTiles({});
    // Registering again must not deploy the FX a second time, even though no tiles are given in
    // either call.
    fresh->registerTiles({});
    EXPECT_EQ("deploy", kit.events->joined());
    fresh->destroy();
    EXPECT_EQ("deploy withdraw destroy", kit.events->joined());
    EXPECT_FALSE(fresh->attachTile(grid->getAllTiles().begin()->second)) << "a destroyed grid attaches nothing";
}

TEST_F(GridWindowTest, PropsAreFiledByTileAndAPropOrMungeWithoutATileIsIgnored) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.GridNode", eng::LEVEL_WARN);
    eng::Handle<PropNode> prop(new PropNode(kit.scene, eng::Handle<eng::Spatial>(new eng::Node("prop.1")), "p", "p"));
    prop->hasTile = true;
    // Only the column is set. The prop lands in tile (2, 0) because its row is 0 by default.
    prop->tileColumn = 2.0f;
    prop->obstruction = new eng::Node("prop.1.obstruction");
    grid->addProp(prop);
    const TilePtr tile = grid->getAllTiles().at(TileKey(2.0f, 0.0f));
    EXPECT_EQ(1u, tile->getProps().count(prop));
    EXPECT_EQ(tile->getSpatial().get(), prop->getSpatial()->getParent());
    EXPECT_EQ(grid->getPropObstructionGridNode().get(), prop->obstruction->getParent());

    eng::Handle<MungePropNode> munge(
        new MungePropNode(kit.scene, eng::Handle<eng::Spatial>(new eng::Node("munge.2"))));
    munge->tileColumn = 2.0f;
    munge->obstruction = new eng::Node("munge.2.obstruction");
    // The munge is filed with the tile of its column, where it stays as long as the tile has
    // props. Removing the only prop puts it on the scene's destroy list.
    grid->addMungeNode(munge);
    grid->removeProp(prop);
    ASSERT_EQ(1u, kit.scene->getDestroyList().size()) << "the tile's last prop went: its munge goes";
    EXPECT_EQ(munge.get(), kit.scene->getDestroyList().front().get());

    eng::Handle<PropNode> stray(new PropNode(kit.scene, eng::Handle<eng::Spatial>(new eng::Node("prop.9")), "s", "s"));
    // The fixture has no tile at column 40. The prop stays without a parent and a warning is
    // logged; no empty tile is made for it.
    stray->tileColumn = 40.0f;
    grid->reattachProp(stray);
    EXPECT_FALSE(stray->getSpatial()->getParent());
    munge->tileColumn = 40.0f;
    grid->addMungeNode(munge);
    EXPECT_EQ(1u, capture.count("reattachProp: no tile"));
    EXPECT_EQ(1u, capture.count("addMungeNode: no tile"));
    // The tile has no munge left: the first filing ended with the prop's removal and the second
    // was refused. The destroy list therefore keeps its single entry.
    grid->releaseMungeNodes(tile);
    EXPECT_EQ(1u, kit.scene->getDestroyList().size()) << "the munge without a tile was never filed";
}

TEST_F(GridWindowTest, AnFXNodeGoesUnderItsTileOrUnderTheWorldFXNode) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node.GridNode", eng::LEVEL_WARN);
    const eng::Handle<SceneSpatial> onTile = kit.makeNode("fx.onTile");
    onTile->hasTile = true;
    onTile->tileColumn = 1.0f;
    grid->addFX(onTile);
    EXPECT_EQ(grid->getAllTiles().at(TileKey(1.0f, 0.0f))->getSpatial().get(), onTile->getSpatial()->getParent());

    const eng::Handle<SceneSpatial> lost = kit.makeNode("fx.lost");
    // No tile exists at column 9, so this node falls back to the world FX node, with one warning.
    lost->hasTile = true;
    lost->tileColumn = 9.0f;
    // Set before addFX, because the check at the end expects the parent to have the same hint once
    // the node is under it.
    lost->getSpatial()->getSceneHints()->cullHint = eng::CullHint::Never;
    grid->addFX(lost);
    EXPECT_EQ(grid->getWorldFXNode().get(), lost->getSpatial()->getParent());
    EXPECT_EQ(1u, capture.count("attached to origin tile."));
    EXPECT_EQ(eng::CullHint::Never, grid->getWorldFXNode()->getSceneHints()->cullHint);
}

TEST(TileCells, ACellNeverHoldsNegativeZeroOrAValueThatIsNotFinite) {
    // Starts at a cell that none of the calls should give, so a key left unwritten would show.
    TileKey key(5.0f, 5.0f);
    ASSERT_TRUE(tileCellOf(glm::vec3(-0.0f, 0.0f, -0.0f), 28.0f, 3, key));
    // Negative zero compares equal to zero, so only the sign bit can tell them apart.
    EXPECT_FALSE(std::signbit(key.first));
    EXPECT_FALSE(std::signbit(key.second));
    EXPECT_FALSE(tileCellOf(glm::vec3(INFINITY, 0.0f, 0.0f), 28.0f, 3, key));
    EXPECT_FALSE(tileCellOf(glm::vec3(0.0f, 0.0f, NAN), 28.0f, 3, key));
    // The same NaN that is refused with a window of 3 is accepted here, because with a single cell
    // the position doesn't matter.
    ASSERT_TRUE(tileCellOf(glm::vec3(NAN, 0.0f, NAN), 28.0f, 1, key));
    EXPECT_EQ(TileKey(0.0f, 0.0f), key) << "a window of one is the one cell";
}

} // namespace staticleveltest
