// Stand-ins of the scene's drawing tests: a coloured ground quad and a pickable entity drawn with a
// pick technique of its own.
#ifndef THQ_TESTS_CLIENT_SCENE_SCENESTANDINS_H
#define THQ_TESTS_CLIENT_SCENE_SCENESTANDINS_H

#include "cgo/MaterialTypes.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"

#include <eng/BoundingBox>
#include <eng/BuiltInMaterials>
#include <eng/Buffer>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/ShaderManager>
#include <eng/Technique>

#include <glm/vec3.hpp>

#include <string>

namespace scenestandins {

// A flat quad of the given colour on the ground, `size` units square from its builder's origin.
inline eng::Handle<eng::Mesh> groundQuad(const std::string& name, float size, const eng::ColorRGBA& colour) {
    eng::Handle<eng::Mesh> mesh(new eng::Mesh(name));
    // Four corners as x, y, z with y = 0: the origin, then along z, the far corner, and along x.
    const float corners[] = {0, 0, 0, 0, 0, size, size, 0, size, size, 0, 0};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const unsigned short order[] = {0, 1, 2, 0, 2, 3};
    // The buffer is built from a pointer range; corners + 12 is one past the last of the 4 x 3
    // floats and has to change with the array.
    mesh->getMeshData()->setVertexBuffer(eng::Handle<eng::Buffer<float> >(new eng::Buffer<float>(corners, corners + 12)));
    mesh->getMeshData()->setIndexBuffer(
        eng::Handle<eng::Buffer<unsigned short> >(new eng::Buffer<unsigned short>(order, order + 6)));
    mesh->defaultColor = colour;
    eng::Handle<eng::Material> material(new eng::Material(eng::defaultColorMaterialType()));
    // Has to come first, because the render settings below are those of the current technique.
    material->setTechnique("default");
    // Without culling the quad is drawn from above and below alike, whatever the winding of its
    // triangles.
    material->currentTechnique->renderSettings->cullFace = eng::CullFace::None;
    material->currentTechnique->renderSettings->blend = false;
    mesh->setMaterial(material, true);
    mesh->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    // The box is fitted to the vertices, so the vertex buffer must be set by now.
    mesh->updateModelBound();
    return mesh;
}

// A pickable entity with one 2-unit square from `corner` (at 0.1 above the ground), red when
// drawn, its pick colour in the picker's image.
class PickableStandIn : public GameClient::EntityNode {
public:
    PickableStandIn(const eng::Handle<GameClient::LevelScene>& scene, const eng::Handle<eng::Spatial>& model)
        : GameClient::EntityNode(scene, model, "standin", "standin") {}
    bool isPickable() const override { return true; }

    // With the default corner the square covers x from 3 to 5 and z from 1 to 3.
    static eng::Handle<eng::Node> model(const glm::vec3& corner = glm::vec3(3.0f, 0.1f, 1.0f)) {
        const char* vertex = "attribute vec4 eng_Position;\nuniform mat4 eng_WorldViewProjectionMatrix;\n"
                             "void main() { gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1); }\n";
        eng::Handle<eng::MaterialType> type(new eng::MaterialType);
        // Both techniques share the vertex shader, so the picker's image covers the same pixels as
        // the drawn one; only the fragment shader differs.
        for (const char* technique : {"default", "colorpick"}) {
            eng::Handle<eng::TechniqueType> made(new eng::TechniqueType(technique));
            made->vertexSource = eng::ShaderManager::sourceFromString(vertex, eng::ShaderType::Vertex);
            made->fragmentSource = eng::ShaderManager::sourceFromString(
                std::string(technique) == "default" ? "void main() { gl_FragColor = vec4(1, 0, 0, 1); }\n"
                                                    : "uniform vec4 pickColor;\nvoid main() { gl_FragColor = pickColor; }\n",
                eng::ShaderType::Fragment);
            type->techniques.push_back(made);
        }
        // The "colorpick" shader reads this uniform; it starts at zero until a pick colour is set.
        type->addUniform(GameClient::MaterialNames::pickColor())->setVec4(glm::vec4(0.0f));
        // Called once the techniques and the uniform are in place, and before a material is made
        // from the type.
        type->updateDefines();
        eng::Handle<eng::Mesh> mesh = groundQuad("standin.mesh", 2.0f, eng::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
        eng::Handle<eng::Material> material(new eng::Material(type));
        material->setTechnique("default");
        // Replaces the plain colour material that groundQuad gave the mesh, which has no
        // "colorpick" technique from here.
        mesh->setMaterial(material, true);
        eng::Handle<eng::Node> node(new eng::Node("standin"));
        // The corner is set on the parent node; the mesh keeps its own origin at the square's
        // corner.
        node->setTranslation(corner);
        node->attachChild(mesh);
        // Brings world transforms and bounds up to date, so the node can be used right away.
        node->updateGeometricState(0.0f, true);
        return node;
    }
};

} // namespace scenestandins

#endif
