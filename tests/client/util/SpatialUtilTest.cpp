/*
 * Checks the scene helpers that look up spatials by name, the visitors that change flags or user
 * data across a tree, and AdjustSettings, which changes how meshes are drawn. The tests build a
 * small tree or a mesh with a one-technique material, run a helper on it and read the result back
 * from the scene hints or the technique's render settings. Settings have two halves: hints reach
 * nodes and meshes alike, while bucket, blend and depth changes need a material. The last test
 * also counts log messages, so it starts capturing before it applies anything.
 */
#include "scene/builder/BuilderFailure.h"
#include "util/SpatialUtil.h"

#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/Technique>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

using eng::Handle;
using GameClient::SpatialUtil::AdjustSettings;

namespace {

// root { a (mesh), group { b (mesh), c (mesh) } }
struct SpatialTree {
    SpatialTree() : root(new eng::Node("root")), group(new eng::Node("group")) {
        a = new eng::Mesh("a");
        b = new eng::Mesh("b");
        c = new eng::Mesh("c");
        // The order of attachment matters: a goes in before group, and b before c, so a
        // depth-first search meets a first from the root and b first from group. The fallback
        // checks rely on this.
        root->attachChild(a);
        root->attachChild(group);
        group->attachChild(b);
        group->attachChild(c);
    }
    Handle<eng::Node> root;
    Handle<eng::Node> group;
    Handle<eng::Mesh> a, b, c;
};

// A mesh with a material of one technique, "default", that declares alphaTestLevel.
Handle<eng::Mesh> meshWithMaterial(const std::string& name) {
    Handle<eng::MaterialType> type(new eng::MaterialType);
    // Starts at 0 so that the additive test can see the value change to 1.
    type->addUniform(new eng::MaterialUniformName("alphaTestLevel"))->setInt(0);
    type->techniques.push_back(new eng::TechniqueType("default"));
    Handle<eng::Material> material(new eng::Material(type));
    // Selects the technique by name, so the type must already hold "default". stateOf reads
    // through currentTechnique and depends on this call.
    material->setTechnique("default");
    Handle<eng::Mesh> mesh(new eng::Mesh(name));
    mesh->setMaterial(material, true);
    return mesh;
}

// Returns the live settings, not a copy: tests also write through the reference to prepare a mesh
// before apply. There is no null check, so the mesh must have a material with a technique
// selected.
eng::RenderSettings& stateOf(const Handle<eng::Mesh>& mesh) {
    return *mesh->getMaterial()->currentTechnique->renderSettings;
}

} // namespace

TEST(SpatialUtil, FindsMeshesByNameWithAFallback) {
    SpatialTree tree;
    namespace S = GameClient::SpatialUtil;
    EXPECT_EQ(tree.group.get(), S::findSpatial(tree.root.get(), "group"));
    EXPECT_EQ(tree.root.get(), S::findSpatial(tree.root.get(), "root"));
    EXPECT_EQ(nullptr, S::findMesh(tree.root.get(), "group")) << "a node is no mesh";
    EXPECT_EQ(nullptr, S::findMesh(tree.root.get(), ""));
    EXPECT_EQ(tree.c.get(), S::requireMesh(tree.root.get(), "c"));
    EXPECT_EQ(tree.a.get(), S::requireMesh(tree.root.get(), "missing")) << "the first mesh, depth-first";
    EXPECT_EQ(tree.b.get(), S::findFirstMesh(tree.group.get()));
    EXPECT_EQ(nullptr, S::findSkinnedMesh(tree.root.get()));

    // Two nested nodes and no mesh, so both the search for the name and the fallback come up
    // empty. The exception must then carry the name that was asked for.
    Handle<eng::Node> empty(new eng::Node("empty"));
    empty->attachChild(new eng::Node("inner"));
    try {
        S::requireMesh(empty.get(), "lid");
        FAIL() << "no mesh, no fallback";
    } catch (const GameClient::BuilderFailure& failure) {
        EXPECT_EQ("missing mesh `lid' and no fallback mesh", failure.message());
        EXPECT_EQ("BuilderFailure", failure.typeName());
    }
}

TEST(SpatialUtil, StoreAndClearThenResetRestoresEveryCollidableFlag) {
    SpatialTree tree;
    // Two flags start out false. If they were all true, a reset that simply switched everything on
    // would pass as well.
    tree.group->getSceneHints()->collidable = false;
    tree.c->getSceneHints()->collidable = false;

    std::vector<bool> flags;
    GameClient::SpatialUtil::StoreAndClearCollidableVisitor store(flags);
    tree.root->acceptVisitor(store, true);
    // One flag per spatial, nodes included: root, a, group, b and c make five.
    EXPECT_EQ(5u, flags.size());
    for (eng::Spatial* s : {(eng::Spatial*)tree.root.get(), (eng::Spatial*)tree.a.get(), (eng::Spatial*)tree.group.get(),
                            (eng::Spatial*)tree.b.get(), (eng::Spatial*)tree.c.get()})
        EXPECT_FALSE(s->getSceneHints()->collidable) << s->getName();

    // The stored flags are bare booleans without names, so they can only be matched to spatials by
    // position. The reset has to walk the same tree in the same order, with nothing attached or
    // detached since the store.
    GameClient::SpatialUtil::ResetCollidableVisitor reset(flags);
    tree.root->acceptVisitor(reset, true);
    EXPECT_TRUE(tree.root->getSceneHints()->collidable);
    EXPECT_TRUE(tree.a->getSceneHints()->collidable);
    EXPECT_FALSE(tree.group->getSceneHints()->collidable);
    EXPECT_TRUE(tree.b->getSceneHints()->collidable);
    EXPECT_FALSE(tree.c->getSceneHints()->collidable);
}

TEST(SpatialUtil, UserDataIsKeptUnlessOverwritten) {
    SpatialTree tree;
    int mine = 0, other = 0;
    // Only b has data of its own beforehand. The first visitor must pass it by and still fill c,
    // and the second, told to overwrite, must replace it.
    tree.b->userData = &mine;
    GameClient::SpatialUtil::SetUserData keep(false, &other);
    tree.root->acceptVisitor(keep, true);
    EXPECT_EQ(&mine, tree.b->userData);
    EXPECT_EQ(&other, tree.c->userData);
    GameClient::SpatialUtil::SetUserData overwrite(true, &other);
    tree.root->acceptVisitor(overwrite, true);
    EXPECT_EQ(&other, tree.b->userData);
    EXPECT_EQ(nullptr, tree.root->makeCopy(true, true)->userData) << "copies start without";
}

TEST(SpatialUtil, AdditiveBlendingMovesAnOpaqueMeshToTheTransparentBucket) {
    Handle<eng::Mesh> mesh = meshWithMaterial("glow");
    // Guards the premise: had the mesh started in the transparent bucket, the check for the move
    // below would prove nothing.
    ASSERT_EQ(eng::RenderBucketType::Opaque, mesh->getSceneHints()->renderBucketType);
    AdjustSettings settings;
    settings.blendMode = static_cast<int>(GameClient::BlendMode::Additive);
    settings.apply(mesh.get());

    const eng::RenderSettings& state = stateOf(mesh);
    EXPECT_TRUE(state.blend);
    EXPECT_EQ(eng::BlendSourceFactor::SourceAlpha, state.sourceRGB);
    EXPECT_EQ(eng::BlendDestinationFactor::One, state.destinationRGB);
    EXPECT_EQ(eng::BlendDestinationFactor::One, state.destinationAlpha);
    EXPECT_EQ(eng::RenderBucketType::Transparent, mesh->getSceneHints()->renderBucketType);
    EXPECT_EQ(6, static_cast<int>(state.blendOrderHint)) << "derived from the destination factor one";
    EXPECT_EQ(1, mesh->getMaterial()->getUniform(new eng::MaterialUniformName("alphaTestLevel"))->getInt());
}

TEST(SpatialUtil, AlphaModesDerivedFromTheBlend) {
    struct Case {
        int blendMode;
        bool useBlendAlphaMode, suppressAlphaMode;
        int expected;
    } cases[] = {
        {static_cast<int>(GameClient::BlendMode::Modulated), false, false, 7},
        {static_cast<int>(GameClient::BlendMode::Multiply), false, false, 0}, // source colour derives nothing
        {-1, false, false, 8},                                                 // blending already on
        {-1, true, false, 7},
        {-1, false, true, 0},
    };
    // Each case needs a fresh mesh because a hint already held is kept. On a reused mesh the 7
    // from Modulated would still be there when Multiply expects 0.
    for (const Case& c : cases) {
        Handle<eng::Mesh> mesh = meshWithMaterial("m");
        // In this table -1 stands for no blend mode requested. The hint then has to come from the
        // state the mesh already has, so blending is switched on by hand before apply.
        if (c.blendMode == -1) stateOf(mesh).blend = true; // one minus source alpha by default
        AdjustSettings settings;
        settings.blendMode = c.blendMode;
        settings.useBlendAlphaMode = c.useBlendAlphaMode;
        settings.suppressAlphaMode = c.suppressAlphaMode;
        settings.apply(mesh.get());
        EXPECT_EQ(c.expected, static_cast<int>(stateOf(mesh).blendOrderHint)) << c.blendMode;
    }

    // A mode already held stays; an explicit one goes in otherwise.
    Handle<eng::Mesh> held = meshWithMaterial("held");
    // Additive gives 6 on a fresh mesh, as the test above shows. The hint set here comes first and
    // must survive, while the explicit alpha value still arrives as the sort hint.
    stateOf(held).blendOrderHint = eng::BlendOrderHint::GlassLike;
    AdjustSettings additive;
    additive.blendMode = static_cast<int>(GameClient::BlendMode::Additive);
    additive.alphaValueSet = true;
    additive.alphaValue = 12;
    additive.apply(held.get());
    EXPECT_EQ(eng::BlendOrderHint::GlassLike, stateOf(held).blendOrderHint);
    EXPECT_EQ(12, stateOf(held).sortHint);
}

TEST(SpatialUtil, BucketsSetTheirDepthHandling) {
    Handle<eng::Mesh> background = meshWithMaterial("background");
    AdjustSettings pre;
    pre.renderBucket = static_cast<int>(eng::RenderBucketType::PreBucket);
    // This value ends up as the cull face of the render state, as the check below shows.
    pre.renderStateCode = static_cast<int>(eng::CullFace::None);
    pre.apply(background.get());
    // A background passes the depth test wherever it is drawn and leaves no depth behind, so
    // geometry drawn after it can cover it at any distance.
    EXPECT_EQ(eng::ComparisonFunction::Always, stateOf(background).depthFunction);
    EXPECT_FALSE(stateOf(background).depthWrite);
    EXPECT_EQ(eng::CullFace::None, stateOf(background).cullFace);
    EXPECT_EQ(eng::RenderBucketType::PreBucket, background->getSceneHints()->renderBucketType);

    Handle<eng::Mesh> ortho = meshWithMaterial("ortho");
    AdjustSettings o;
    o.renderBucket = static_cast<int>(eng::RenderBucketType::Ortho);
    o.apply(ortho.get());
    EXPECT_TRUE(stateOf(ortho).depthWrite);
    EXPECT_FALSE(ortho->getSceneHints()->unnamed3);
    EXPECT_EQ(eng::RenderBucketType::Ortho, ortho->getSceneHints()->renderBucketType);

    // A mesh its material put in the static-geometry bucket draws in the pre-bucket as level
    // geometry, and stays where it is otherwise.
    for (const bool level : {true, false}) {
        Handle<eng::Mesh> ground = meshWithMaterial("ground");
        ground->getSceneHints()->renderBucketType = static_cast<eng::RenderBucketType>(8);
        AdjustSettings statics;
        statics.staticGeometry = level;
        statics.apply(ground.get());
        // With level geometry bucket 8 becomes 0; without it 8 stays 8.
        EXPECT_EQ(level ? 0 : 8, static_cast<int>(ground->getSceneHints()->renderBucketType)) << level;
    }
}

TEST(SpatialUtil, TransparentWithoutBlendWarnsOncePerMeshAndMissingMaterialsAreLeftAlone) {
    testsupport::CaptureAppender capture;
    // The logger is set to let warnings through while the test runs; the counts below depend on
    // it, and on the logger name being exact.
    testsupport::ScopedLogLevel warn("com.corvane.client.util.SpatialUtil", eng::LEVEL_WARN);
    Handle<eng::Node> root(new eng::Node("root"));
    root->attachChild(meshWithMaterial("one"));
    root->attachChild(meshWithMaterial("two"));
    Handle<eng::Mesh> bare(new eng::Mesh("bare"));
    root->attachChild(bare);

    AdjustSettings settings;
    settings.renderBucket = static_cast<int>(eng::RenderBucketType::Transparent);
    settings.collidableSet = true;
    settings.collidable = false;
    settings.hintValueSet = true;
    settings.hintValue = static_cast<int>(eng::PickType::NotPickable);
    settings.apply(root.get());

    // Two and not three: the bare mesh has no material, so it gets its own message and never
    // reaches the check for blending.
    EXPECT_EQ(2u, capture.count("mesh is set to render in transparent bucket but blend isn't enabled"));
    EXPECT_EQ(1u, capture.count("[Mesh name: bare]: no material set on mesh, can't adjust material settings"));
    EXPECT_FALSE(root->getSceneHints()->collidable) << "hints reach every spatial";
    EXPECT_EQ(eng::PickType::NotPickable, bare->getSceneHints()->pickType);
    // The bucket belongs to the material half, so it stays Opaque here even though the pick type,
    // a hint, was changed on the same mesh.
    EXPECT_EQ(eng::RenderBucketType::Opaque, bare->getSceneHints()->renderBucketType);

    // Without applyMaterial only the hints change.
    capture.clear();
    Handle<eng::Mesh> plain = meshWithMaterial("plain");
    AdjustSettings hintsOnly;
    // The mesh has a material with blending off, the same setup that gave a warning above. An
    // unchanged bucket and an empty log together show that the material half was skipped, not just
    // that it had no effect.
    hintsOnly.applyMaterial = false;
    hintsOnly.renderBucket = static_cast<int>(eng::RenderBucketType::Transparent);
    hintsOnly.cullHint = static_cast<int>(eng::CullHint::Never);
    hintsOnly.apply(plain.get());
    EXPECT_EQ(eng::RenderBucketType::Opaque, plain->getSceneHints()->renderBucketType);
    EXPECT_EQ(eng::CullHint::Never, plain->getSceneHints()->cullHint);
    EXPECT_EQ(0u, capture.size());
}
