// Meshes and lights, and the conversion of mesh data from and to the asset model.
#include <eng/BIHTree>
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/BufferData>
#include <eng/Exception>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Light>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/PickResults>
#include <eng/RenderSettings>
#include <eng/Renderer>

#include "support/CaptureAppender.h"
#include "support/EngSupport.h"

#include <IceUtil/Exception.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using testsupport::floats;

namespace IO = eng::IO;
using eng::Handle;

// Remembers which mesh data it was asked to draw, and the model-view it was drawn with.
struct RecordingMaterial : eng::Material {
    // An empty material type is enough, because apply() is overridden below and looks at no
    // technique.
    RecordingMaterial() : eng::Material(Handle<eng::MaterialType>(new eng::MaterialType)) {}
    void apply(eng::Renderer& renderer, eng::Mesh& mesh, eng::MeshData& data) override {
        drawn.push_back(&data);
        // Stored by value during the call, as the mesh puts the renderer's matrix back once
        // drawing is done.
        modelViews.push_back(renderer.modelView);
        (void)mesh;
    }
    // Plain pointers that own nothing: they are only compared with the mesh's data while the mesh
    // is alive.
    std::vector<eng::MeshData*> drawn;
    std::vector<glm::mat4> modelViews;
};

// A material with its technique "default" selected.
Handle<eng::Material> defaultMaterial() {
    Handle<eng::MaterialType> type(new eng::MaterialType);
    type->techniques.push_back(Handle<eng::TechniqueType>(new eng::TechniqueType("default")));
    Handle<eng::Material> material(new eng::Material(type));
    // Opacity changes write to the current technique's settings, so the helper selects one before
    // handing the material out.
    material->setTechnique("default");
    return material;
}

// The material must have a current technique, as nothing is checked here. The reference is to the
// live settings, so tests can both prepare and inspect them through it.
eng::RenderSettings& settingsOf(const Handle<eng::Material>& material) {
    return *material->currentTechnique->renderSettings;
}

// A unit square in the z = 0 plane, two triangles.
Handle<eng::Mesh> square(const std::string& name) {
    Handle<eng::Mesh> mesh(new eng::Mesh(name));
    mesh->getMeshData()->setVertexBuffer(floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    Handle<eng::Buffer<unsigned short> > indices(new eng::Buffer<unsigned short>(6));
    // Primitive 0 is the half below the diagonal from (0, 0) to (1, 1), and primitive 1 the half
    // above it. The pick tests rely on this order.
    const unsigned short order[] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) (*indices)[i] = order[i];
    mesh->getMeshData()->setIndexBuffer(indices);
    // Takes the place of the unbounded sphere that a new mesh starts with, so the bound is a
    // finite box.
    mesh->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingBox));
    return mesh;
}

// Carries just a name, four positions and an index mode. The tests add further fields or clear the
// mode to reach the other branches of the conversion.
IO::MeshPtr stripAsset() {
    IO::MeshPtr mesh = new IO::Mesh;
    mesh->name = "strip";
    mesh->vertices = new IO::FloatBufferData(3, floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
    mesh->indexMode = IO::TriangleStrip;
    return mesh;
}

TEST(Mesh, StartsUnboundedVisibleOpaqueAndWithoutMaterial) {
    Handle<eng::Mesh> mesh(new eng::Mesh("rock"));
    ASSERT_TRUE(mesh->getMeshData());
    EXPECT_EQ(0, mesh->getMeshData()->getVertexCount());
    ASSERT_TRUE(mesh->getModelBound());
    EXPECT_EQ(eng::BoundingVolume::Sphere, mesh->getModelBound()->getType());
    // An infinite radius means that a mesh without a bound of its own is not ruled out by a bounds
    // test.
    EXPECT_TRUE(std::isinf(static_cast<eng::BoundingSphere&>(*mesh->getModelBound()).radius));
    EXPECT_EQ(1.0f, mesh->defaultColor.a);
    EXPECT_TRUE(mesh->visible);
    EXPECT_EQ(1.0f, mesh->getOpacity());
    EXPECT_TRUE(mesh->isOpaque());
    // No bucket has been saved yet. One is stored when the mesh turns transparent, as the next
    // test shows.
    EXPECT_EQ(-1, mesh->getSavedBucket());
    EXPECT_FALSE(mesh->getMaterial());
    EXPECT_TRUE(mesh->isWorldMatrixDirty());

    mesh->updateGeometricState(0, true);
    ASSERT_TRUE(mesh->getWorldBound());
    // Moving the bound into world space keeps the radius infinite, and the update leaves no dirty
    // flags behind.
    EXPECT_TRUE(std::isinf(static_cast<eng::BoundingSphere&>(*mesh->getWorldBound()).radius));
    EXPECT_EQ(0, mesh->getDirtyFlags());
    mesh->updateModelBound(); // no vertices: nothing, no dirty marking
    EXPECT_EQ(0, mesh->getDirtyFlags());

    std::ostringstream printed;
    mesh->print(printed);
    EXPECT_EQ("[Mesh name: rock]", printed.str());
}

TEST(Mesh, MaterialsOpacityAndBuckets) {
    Handle<eng::Mesh> mesh(new eng::Mesh);
    mesh->setOpacity(0.5f); // no material: the value only
    // Without a material the mesh still counts as opaque at an opacity of 0.5.
    EXPECT_TRUE(mesh->isOpaque());
    mesh->setOpacity(1.0f);

    Handle<eng::Material> first = defaultMaterial(), second = defaultMaterial();
    mesh->setMaterial(first, false);
    // With false a material only fills an empty place, so the first one stays; with true it
    // replaces whatever is set.
    mesh->setMaterial(second, false);
    EXPECT_EQ(first.get(), mesh->getMaterial().get());
    mesh->setMaterial(second, true);
    EXPECT_EQ(second.get(), mesh->getMaterial().get());

    // Transparent drawing acts on the current technique's render settings.
    settingsOf(second).destinationAlpha = eng::BlendDestinationFactor::One;
    // Here -1 stands for a hint that was never chosen. The mesh then fills in CorpseLike, while a
    // real choice such as TrailLike further down is kept.
    settingsOf(second).blendOrderHint = static_cast<eng::BlendOrderHint>(-1);
    mesh->setOpacity(0.5f);
    EXPECT_EQ(eng::RenderBucketType::Transparent, mesh->getSceneHints()->renderBucketType);
    EXPECT_TRUE(settingsOf(second).blend);
    EXPECT_EQ(eng::BlendDestinationFactor::OneMinusSourceAlpha, settingsOf(second).destinationAlpha);
    EXPECT_EQ(eng::BlendOrderHint::CorpseLike, settingsOf(second).blendOrderHint);
    // The bucket used before the change is remembered, so that full opacity can put it back.
    EXPECT_EQ(static_cast<int>(eng::RenderBucketType::Opaque), mesh->getSavedBucket());
    // A material set while transparent gets the transparent settings too; a set hint stays.
    Handle<eng::Material> third = defaultMaterial();
    settingsOf(third).blendOrderHint = eng::BlendOrderHint::TrailLike;
    mesh->setMaterial(third, true);
    EXPECT_TRUE(settingsOf(third).blend);
    EXPECT_EQ(eng::BlendOrderHint::TrailLike, settingsOf(third).blendOrderHint);
    // Going back to full opacity undoes the switch: the saved bucket returns and blending is
    // turned off on the material now in place, which is the third.
    mesh->setOpacity(1.0f);
    EXPECT_EQ(eng::RenderBucketType::Opaque, mesh->getSceneHints()->renderBucketType);
    EXPECT_FALSE(settingsOf(third).blend);
    EXPECT_TRUE(mesh->isOpaque());

    Handle<eng::Mesh> ortho(new eng::Mesh);
    // A mesh in the Ortho bucket keeps its bucket and its blend setting when the opacity drops,
    // although it no longer counts as opaque.
    ortho->getSceneHints()->renderBucketType = eng::RenderBucketType::Ortho;
    ortho->setMaterial(defaultMaterial(), true);
    ortho->setOpacity(0.5f);
    EXPECT_EQ(eng::RenderBucketType::Ortho, ortho->getSceneHints()->renderBucketType);
    EXPECT_FALSE(settingsOf(ortho->getMaterial()).blend);
    EXPECT_FALSE(ortho->isOpaque());

    // Without a current technique there are no settings to switch.
    Handle<eng::Mesh> bare(new eng::Mesh);
    // A material built from an empty type has no current technique. The bucket must still change,
    // and the missing settings must not be touched.
    bare->setMaterial(Handle<eng::Material>(new eng::Material(Handle<eng::MaterialType>(new eng::MaterialType))), true);
    bare->setOpacity(0.5f);
    EXPECT_EQ(eng::RenderBucketType::Transparent, bare->getSceneHints()->renderBucketType);
}

TEST(Mesh, RenderingGoesThroughTheMaterial) {
    Handle<eng::Renderer> renderer(new eng::Renderer);
    Handle<eng::Mesh> mesh = square("sq");
    // Rendering needs a material and throws when none is set.
    EXPECT_THROW(mesh->render(*renderer), eng::NullHandleException);
    Handle<RecordingMaterial> material(new RecordingMaterial);
    mesh->setMaterial(material, true);
    mesh->setTranslation(glm::vec3(1, 2, 3));
    mesh->updateGeometricState(0, true);
    renderer->modelView = glm::mat4(2.0f);
    // mat4(2.0f) puts 2 on the whole diagonal, including the last element. Setting that one back
    // to 1 leaves a plain scale by two, under which the translation (1, 2, 3) becomes (2, 4, 6).
    renderer->modelView[3][3] = 1.0f;
    const glm::mat4 view = renderer->modelView;
    renderer->drawingQueue = true; // as the queue's buckets draw
    mesh->draw(*renderer);
    ASSERT_EQ(1u, material->drawn.size());
    EXPECT_EQ(mesh->getMeshData().get(), material->drawn[0]);
    // Drawn under the view times its world matrix, and the view is back afterwards.
    EXPECT_EQ(glm::vec4(2, 4, 6, 1), material->modelViews[0][3]);
    EXPECT_EQ(view, renderer->modelView);
    // Each push during the draw needs its pop, or the next mesh would be drawn under this one's
    // matrix.
    EXPECT_TRUE(renderer->modelViewStack.empty());
    // The combined matrix has to be brought back along with the view, since it is derived from it.
    EXPECT_EQ(renderer->projection * view, renderer->viewProjection);
    EXPECT_EQ(glm::vec4(1, 2, 3, 1), mesh->getWorldMatrix()[3]);
    EXPECT_FALSE(mesh->isWorldMatrixDirty());
    mesh->visible = false;
    // An invisible mesh returns without reaching the material, so the count stays at the one
    // earlier draw.
    mesh->render(*renderer);
    EXPECT_EQ(1u, material->drawn.size());
}

TEST(Mesh, CopiesShareOrCopyGeometryAndMaterial) {
    Handle<eng::Mesh> mesh = square("sq");
    mesh->setMaterial(defaultMaterial(), true);
    mesh->setOpacity(0.5f);
    mesh->defaultColor = eng::ColorRGBA(1, 0, 0, 1);

    // With both flags true the copy holds the same mesh data and material objects, so a change
    // made through one mesh shows in the other.
    Handle<eng::Mesh> shared = eng::dynamicHandleCast<eng::Mesh>(mesh->makeCopy(true, true));
    ASSERT_TRUE(shared);
    EXPECT_EQ("sq", shared->getName());
    EXPECT_EQ(mesh->getMeshData().get(), shared->getMeshData().get());
    EXPECT_EQ(mesh->getMaterial().get(), shared->getMaterial().get());
    // The source is at 0.5 while the copy reports 1, even though they share one material.
    EXPECT_EQ(1.0f, shared->getOpacity()) << "opacity is not copied";
    EXPECT_EQ(0.0f, shared->defaultColor.g);

    // With both flags false the copy gets its own mesh data and material, plus a bound of the same
    // kind centred on the square, at x = 0.5.
    Handle<eng::Mesh> copied = eng::dynamicHandleCast<eng::Mesh>(mesh->makeCopy(false, false));
    EXPECT_NE(mesh->getMeshData().get(), copied->getMeshData().get());
    EXPECT_EQ(4, copied->getMeshData()->getVertexCount());
    EXPECT_NE(mesh->getMaterial().get(), copied->getMaterial().get());
    ASSERT_TRUE(copied->getModelBound());
    EXPECT_EQ(eng::BoundingVolume::AABB, copied->getModelBound()->getType());
    EXPECT_FLOAT_EQ(0.5f, copied->getModelBound()->center.x);
}

TEST(Mesh, PicksAndCollisionsUseTheCollisionTree) {
    Handle<eng::Node> root(new eng::Node("root"));
    Handle<eng::Mesh> mesh = square("sq");
    root->attachChild(mesh);
    mesh->setTranslation(glm::vec3(0, 0, -2));
    // Picking works in world space, so the transforms and bounds have to be brought up to date
    // after the move.
    root->updateGeometricState(0, true);

    eng::PickResults results;
    // The ray starts at z = 5 and the mesh lies at z = -2, which gives the distance 7. At (0.25,
    // 0.75) y is greater than x, so it passes through the upper half, primitive 1.
    const eng::Ray ray(glm::vec3(0.25f, 0.75f, 5), glm::vec3(0, 0, -1));
    ASSERT_EQ(1, root->findPick(ray, results));
    const eng::PickRecord& hit = results.sortedRecords().front();
    EXPECT_EQ(mesh.get(), hit.target.get());
    EXPECT_FLOAT_EQ(7.0f, hit.distance);
    EXPECT_EQ(1, hit.primitiveIndex);

    // The records of the last query must go first, or records[0] below would still be the ray hit.
    results.clear();
    // The sphere is centred at (0.9, 0.1) in the lower half, about 0.57 from the diagonal. A
    // radius of 0.1 does not reach the other triangle, so only primitive 0 is hit.
    Handle<eng::BoundingVolume> sphere(new eng::BoundingSphere(0.1f, glm::vec3(0.9f, 0.1f, -2)));
    EXPECT_EQ(1, mesh->collideWithVolume(sphere, results));
    EXPECT_EQ(0, results.records[0].primitiveIndex);

    // The hint alone switches picking off; geometry and bounds are unchanged.
    mesh->getSceneHints()->collidable = false;
    EXPECT_EQ(0, mesh->findPick(ray, results));
    mesh->getSceneHints()->collidable = true;

    testsupport::CaptureAppender capture;
    // Removing the model bound leaves the mesh without a world bound after the update, and a pick
    // then finds nothing and logs a warning.
    mesh->setModelBound(Handle<eng::BoundingVolume>());
    mesh->updateGeometricState(0, true);
    EXPECT_FALSE(mesh->getWorldBound());
    EXPECT_EQ(0, mesh->findPick(ray, results));
    EXPECT_TRUE(capture.contains("Attempting to collide with null volume"));
}

TEST(Mesh, SolidColorFillsEveryVertex) {
    Handle<eng::Mesh> mesh = square("sq");
    mesh->setSolidColor(eng::ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    const Handle<eng::FloatBufferData>& colors = mesh->getMeshData()->colorBuffer;
    ASSERT_TRUE(colors);
    EXPECT_EQ(4, colors->getTupleCount());
    // Four vertices of four components make 16 floats, so index 15 is the alpha of the last
    // vertex.
    EXPECT_EQ(0.4f, (*colors->buffer)[15]);
}

TEST(Light, BoundFollowsAttenuationOnceAndPrints) {
    Handle<eng::Node> root(new eng::Node("root"));
    Handle<eng::Light> light(new eng::Light("sun"));
    EXPECT_EQ(eng::Light::Point, light->type);
    EXPECT_EQ(glm::vec3(0, -1, 0), light->direction);
    EXPECT_FLOAT_EQ(0.4f, light->ambient.r);
    root->attachChild(light);
    light->setTranslation(glm::vec3(5, 0, 0));
    root->updateGeometricState(0, true);
    EXPECT_FALSE(light->getWorldBound()) << "no attenuation: no bound";

    Handle<eng::Light> lamp(new eng::Light("lamp"));
    // One attenuation term is enough to give the light a limited reach, and with it a box around
    // its position.
    lamp->quadratic = 0.01f;
    root->attachChild(lamp);
    lamp->setTranslation(glm::vec3(1, 2, 3));
    root->updateGeometricState(0, true);
    ASSERT_TRUE(lamp->getWorldBound());
    const eng::BoundingBox& box = static_cast<const eng::BoundingBox&>(*lamp->getWorldBound());
    EXPECT_FLOAT_EQ(2.0f, box.xExtent);
    EXPECT_EQ(glm::vec3(1, 2, 3), box.center);
    lamp->setTranslation(glm::vec3(9, 9, 9));
    root->updateGeometricState(0, true);
    EXPECT_EQ(glm::vec3(1, 2, 3), static_cast<const eng::BoundingBox&>(*lamp->getWorldBound()).center)
        << "built once";
    // Lights do not support copying: the result is a null handle, which callers have to check for.
    EXPECT_FALSE(lamp->makeCopy(true, true));

    std::ostringstream printed;
    light->print(printed);
    EXPECT_EQ("[Light name: sun]", printed.str());
}

TEST(MeshAssets, BuildingTheMeshDataFromAnAssetMesh) {
    Handle<eng::Mesh> strip(new eng::Mesh(stripAsset()));
    EXPECT_EQ("strip", strip->getName());
    EXPECT_TRUE(strip->getLocalTransform().isIdentity());
    EXPECT_EQ(4, strip->getMeshData()->getVertexCount());
    // The asset's own mode enum is turned into the int that the mesh data stores, and a triangle
    // strip is 1.
    EXPECT_EQ(1, strip->getMeshData()->indexMode);

    IO::MeshPtr noMode = stripAsset();
    noMode->indexMode = IceUtil::None;
    // The index mode is an optional field. Reading it while unset throws, and the exception leaves
    // the mesh constructor.
    EXPECT_THROW(eng::Mesh m(noMode), IceUtil::OptionalNotSetException);

    // Without vertices the other arrays are not taken over, so the normals given here are dropped.
    // The index mode is unset as well, yet nothing throws, unlike the case above.
    IO::MeshPtr noVertices = new IO::Mesh;
    noVertices->normals = new IO::FloatBufferData(3, floats({0, 0, 1}));
    noVertices->indices = IO::IndexBufferDataPtr(new IO::IndexBufferData);
    Handle<eng::Mesh> empty(new eng::Mesh(noVertices));
    EXPECT_FALSE(empty->getMeshData()->vertexBuffer);
    EXPECT_FALSE(empty->getMeshData()->normalBuffer);

    IO::MeshPtr full = stripAsset();
    full->indexMode = IO::Triangles;
    full->textureCoords = IO::FloatBufferDataSeq{new IO::FloatBufferData(2, floats({0, 0, 1, 0, 0, 1, 1, 1})),
                                                 new IO::FloatBufferData(2, floats({5, 5, 5, 5, 5, 5, 5, 5}))};
    // An attribute with the wrong number of tuples is left out with a warning, and the rest of the
    // mesh is still built.
    full->normals = new IO::FloatBufferData(3, floats({0, 0, 1})); // one tuple for four vertices
    full->indices = IO::IndexBufferDataPtr(new IO::IndexBufferData);
    testsupport::ScopedLogLevel level("com.corvane.eng.IOConvert", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    Handle<eng::MeshData> data = eng::meshDataFromIO(*full);
    ASSERT_EQ(2u, data->textureCoords.size());
    // The value 5 comes from the second set, which shows that the texture units keep their order.
    EXPECT_EQ(5.0f, (*data->textureCoords[1]->buffer)[0]);
    EXPECT_FALSE(data->normalBuffer);
    EXPECT_TRUE(capture.contains("normals has 1 tuples for 4 vertices"));
    ASSERT_TRUE(data->indexBuffer);
    EXPECT_EQ(0, data->indexBuffer->getCount()) << "the base class carries no indices";

    Handle<eng::Buffer<unsigned short> > high(new eng::Buffer<unsigned short>(1));
    (*high)[0] = 65535;
    // The largest unsigned short must come back as 65535; read as a signed value it would be -1.
    EXPECT_EQ(65535, eng::fromIOIndexBufferData(new IO::ShortIndexBufferData(high))->get(0));
    full->indices = IO::IndexBufferDataPtr(new IO::ShortIndexBufferData(high));
    // A bad index is treated more strictly than a bad normal count: 65535 is far beyond the four
    // vertices, and the whole conversion is refused.
    EXPECT_THROW(eng::meshDataFromIO(*full), eng::IllegalArgumentException) << "index past the vertices";
}

TEST(MeshAssets, AssetFormRoundTrip) {
    Handle<eng::Mesh> mesh = square("sq");
    mesh->getMeshData()->setNormalBuffer(floats(std::vector<float>(12, 0.5f)));
    IO::MeshPtr asset = IO::MeshPtr::dynamicCast(mesh->createIOObject());
    ASSERT_TRUE(asset);
    EXPECT_FALSE(asset->transform) << "identity transforms are left out";
    ASSERT_TRUE(asset->vertices && asset->normals && asset->indices && asset->indexMode);
    EXPECT_FALSE(asset->colors);
    EXPECT_EQ(IO::Triangles, *asset->indexMode);
    // The index data is checked by its derived class, because the base class holds no indices of
    // its own.
    EXPECT_TRUE(IO::ShortIndexBufferDataPtr::dynamicCast(*asset->indices));

    mesh->setTranslation(glm::vec3(0, 1, 0));
    // The asset is built anew from the mesh's present state, so the transform shows up only in
    // this second one.
    asset = IO::MeshPtr::dynamicCast(mesh->createIOObject());
    ASSERT_TRUE(asset->transform);
    EXPECT_EQ(1.0f, asset->transform->translationY);

    Handle<eng::Mesh> back(new eng::Mesh(asset));
    EXPECT_EQ(glm::vec3(0, 1, 0), back->getTranslation());
    EXPECT_EQ(4, back->getMeshData()->getVertexCount());
    EXPECT_EQ(6, back->getMeshData()->indexBuffer->getCount());
    // Place 4 of the square's index order 0, 1, 2, 0, 2, 3 holds vertex 2.
    EXPECT_EQ(2, back->getMeshData()->indexBuffer->get(4));
    EXPECT_EQ(0.5f, (*back->getMeshData()->normalBuffer->buffer)[11]);

    Handle<eng::Node> node(new eng::Node("group"));
    node->attachChild(mesh);
    node->attachChild(Handle<eng::Spatial>(new eng::Light("lamp")));
    IO::NodePtr ioNode = IO::NodePtr::dynamicCast(eng::spatialToIO(*node));
    ASSERT_TRUE(ioNode);
    // The node leaves out a child that converts to nothing, so the list holds the mesh alone and
    // no null entry for the light.
    ASSERT_EQ(1u, ioNode->children.size()) << "lights have no asset form";
    EXPECT_EQ("sq", ioNode->children[0]->name);
}

} // namespace

// A bound asked for right after an attach, before the geometric update has placed the subtree,
// comes from the old world transform: the next update takes it again, so picks find the mesh
// where its parent put it.
TEST(Mesh, ABoundTakenBeforeTheTransformUpdateIsTakenAgainByTheUpdate) {
    Handle<eng::Node> grid(new eng::Node("grid"));
    // The grid is brought up to date first, so that the dirty flags seen below come from the
    // attach that follows.
    grid->updateGeometricState(0, true);
    Handle<eng::Node> tile(new eng::Node("tile"));
    tile->setTranslation(glm::vec3(4, 0, 0));
    Handle<eng::Mesh> mesh = square("ground");
    tile->attachChild(mesh);
    grid->attachChild(tile);
    // The tile's move to x = 4 has not reached the mesh yet, so this bound is taken around the old
    // place. The flag must stay set, or the update below would take the bound as current.
    grid->updateWorldBound(true);
    EXPECT_TRUE(mesh->isDirty(eng::DirtyFlag::Bound)) << "taken from a transform still to be updated";
    EXPECT_TRUE(grid->isDirty(eng::DirtyFlag::Bound));

    grid->updateGeometricState(0, true);
    EXPECT_FALSE(mesh->isDirty(eng::DirtyFlag::Bound));
    eng::PickResults results;
    // In the square's own space this ray is at x = 0.25, as the tile adds 4. The ray at x = 0.25
    // in world space, where the old transform would have put the square, must miss.
    EXPECT_EQ(1, grid->findPick(eng::Ray(glm::vec3(4.25f, 0.75f, 5), glm::vec3(0, 0, -1)), results));
    results.clear();
    EXPECT_EQ(0, grid->findPick(eng::Ray(glm::vec3(0.25f, 0.75f, 5), glm::vec3(0, 0, -1)), results));
}

