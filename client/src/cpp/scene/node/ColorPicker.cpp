/*
 * Turns the cursor position into an entity by way of a small off-screen image. addEntity takes a
 * colour from assignColour, writes it into the uniforms of the entity's meshes and keeps those
 * meshes in entries. pick draws them and stores just the colour it read, in pickedColour. The
 * search from colour to entity waits for getPickedEntity, which compares pickedColour with
 * handledColour and looks in the colours map when they differ. removeEntity takes the entity out
 * of both maps.
 */
#include "scene/node/ColorPicker.h"

#include "cgo/MaterialTypes.h"
#include "client/LevelInstance.h"
#include "scene/node/EntityNode.h"

#include <eng/ColorRGBA>
#include <eng/Format>
#include <eng/GL>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderQueue>
#include <eng/Renderer>
#include <eng/SceneHints>

namespace GameClient {

namespace {

eng::Logger logger("com.corvane.client.scene.node.ColorPicker", __FILE__);

// The last colour count below the background's white.
const uint32_t LAST_COLOUR = 0xFFFFFEu;

// The meshes that carry the entity's colour: pickable, with a "pickColor" uniform.
class GatherPickMeshes : public eng::MeshVisitor {
public:
    // Splits the colour into channels from 0 to 1. The first colour, 0x000001FF, becomes (0, 0,
    // 1/255, 1); an 8-bit target stores that blue as the byte 1 again, so the colour survives the
    // trip through the image.
    explicit GatherPickMeshes(ColorPicker::Colour colour)
        : colour(static_cast<float>((colour >> 24) & 0xFF) / 255.0f, static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f) {}
    void visitMesh(eng::Mesh* mesh) override {
        if (mesh->getSceneHints()->pickType != eng::PickType::Pickable) return;
        eng::Material* material = mesh->getMaterial().get();
        // A mesh without a material or without the uniform can't show the colour, so it stays out
        // of the list that pick draws.
        eng::MaterialUniform* uniform = material ? material->getUniform(MaterialNames::pickColor()) : nullptr;
        if (!uniform) return;
        uniform->setVec4(colour);
        meshes.push_back(mesh);
    }

    glm::vec4 colour;
    std::vector<eng::Mesh*> meshes;
};

// Turns a null pointer into an engine exception that carries the caller's line, so that the
// callers can go on with a plain reference.
template <typename T> T& require(T* pointer, int line) {
    if (!pointer) eng::throwNullHandleException(line);
    return *pointer;
}

} // namespace

ColorPicker::ColorPicker(Level* level)
    : enabled(true), timer(0.0f), nextColour(1), pixels(SIZE * SIZE * 3), pickedColour(BACKGROUND),
      handledColour(BACKGROUND), level(level) {
    mainCamera = require(level, __LINE__).mainCamera;
    const eng::Camera& main = *mainCamera;
    // The camera's viewport is a fraction of its target's pixels: the target is the 8x8 image.
    pickCamera = new eng::Camera(SIZE, SIZE);
    eng::Camera& pick = *pickCamera;
    // Near and far stay as they are while the window on the near plane shrinks to a twentieth,
    // which narrows the view. Of a view 1600 pixels wide it spans about 80, so each of the 8
    // columns covers about 10. The frustum and viewport are copied once here; pick itself
    // refreshes only the camera's place and orientation.
    pick.frustumNear = main.frustumNear;
    pick.frustumFar = main.frustumFar;
    pick.frustumLeft = main.frustumLeft / 20.0f;
    pick.frustumRight = main.frustumRight / 20.0f;
    pick.frustumTop = main.frustumTop / 20.0f;
    pick.frustumBottom = main.frustumBottom / 20.0f;
    pick.location = glm::vec3(0.0f);
    pick.left = glm::vec3(-1.0f, 0.0f, 0.0f);
    pick.up = glm::vec3(0.0f, 1.0f, 0.0f);
    pick.direction = glm::vec3(0.0f, 0.0f, -1.0f);
    pick.viewportLeft = main.viewportLeft;
    pick.viewportRight = main.viewportRight;
    pick.viewportTop = main.viewportTop;
    pick.viewportBottom = main.viewportBottom;
    pick.updateFrustumCoefficients();
    pick.updateWorldPlanes();
    pick.update();
    frameBuffer.width = SIZE;
    frameBuffer.height = SIZE;
    frameBuffer.create(true, GL_RGBA8);
}

ColorPicker::~ColorPicker() {
    colours.clear();
    entries.clear();
    pickedEntity = nullptr;
}

ColorPicker::Colour ColorPicker::assignColour(const eng::Handle<EntityNode>& entity) {
    // Unsigned arithmetic throughout; the count wraps before it reaches the background's white.
    uint32_t n = nextColour;
    // Steps over counts whose colour is still registered, for at most one full lap, so the loop
    // ends even when none is free. With nextColour 5 and the counts 5 and 6 taken, n becomes 7,
    // the colour is 7 * 256 + 255 = 2047 and nextColour becomes 8.
    for (uint32_t tried = 0; tried < LAST_COLOUR && colours.count(n * 256u + 255u); ++tried)
        n = n >= LAST_COLOUR ? 1u : n + 1u;
    const Colour colour = n * 256u + 255u;
    nextColour = n >= LAST_COLOUR ? 1u : n + 1u;
    ENG_LOG_DEBUG(logger, "assigning %s color %d", entity, colour);
    colours[colour] = entity;
    return colour;
}

ColorPicker::Colour ColorPicker::addEntity(const eng::Handle<EntityNode>& entity) {
    std::vector<eng::Mesh*>& meshes = entries[entity];
    // The list stays empty when the model isn't pickable: the entity then still has a colour and
    // an entry, but pick draws nothing for it.
    meshes.clear();
    const Colour colour = assignColour(entity);
    const eng::Handle<eng::Spatial>& model = entity->getSpatial();
    if (model->getSceneHints()->pickType == eng::PickType::Pickable) {
        GatherPickMeshes gather(colour);
        model->acceptVisitor(gather, true);
        meshes = gather.meshes;
    }
    return colour;
}

void ColorPicker::removeEntity(const eng::Handle<EntityNode>& entity) {
    if (entity == pickedEntity) {
        // With handledColour back at the background, the next getPickedEntity looks up the last
        // read colour again instead of trusting the old answer, and a colour erased below is no
        // longer found.
        pickedEntity = nullptr;
        handledColour = BACKGROUND;
    }
    colours.erase(static_cast<Colour>(entity->getAuxiliaryValue()));
    entries.erase(entity);
}

void ColorPicker::pick() {
    // An early return leaves pickedColour alone, so getPickedEntity goes on answering from the
    // last image.
    if (entries.empty() || !enabled || timer > 0.0f) return;
    eng::Renderer& renderer = require(level->renderer, __LINE__);
    eng::Camera& main = *mainCamera;
    eng::Camera& camera = *pickCamera;

    camera.location = main.location;
    // Both cameras share one location, so looking at the world point under the cursor puts that
    // point in the middle of the pick image.
    const glm::vec3 target = main.getWorldCoordinates(level->cursorPosition, 1.0f);
    camera.lookAt(target, glm::vec3(0.0f, 1.0f, 0.0f));

    eng::GLApi& gl = eng::gl();
    gl.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer.framebuffer);
    const eng::ColorRGBA background = renderer.clearColor;
    renderer.setClearColor(eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    eng::Renderer::clear(1 | 2 | 8);

    // Remembered before the pick camera is applied, so that the scene's own camera can be put back
    // after the queue is drawn.
    const eng::Handle<eng::Camera> saved = eng::Camera::getCurrentCamera();
    camera.update();
    camera.apply(renderer);
    for (const auto& entry : entries) {
        if (!entry.first->isPickable()) continue;
        for (eng::Mesh* mesh : entry.second) {
            mesh->getMaterial()->setTechnique("colorpick");
            if (eng::Node* parent = mesh->getParent()) parent->getSceneHints()->cullHint = eng::CullHint::Never;
            mesh->draw(renderer);
        }
    }
    renderer.drawingQueue = true;
    try {
        renderer.renderQueue->renderBuckets(renderer);
    } catch (...) {
        renderer.drawingQueue = false;
        throw;
    }
    renderer.drawingQueue = false;
    // The technique goes back to "default" only after renderBuckets, because the queued meshes are
    // rendered there and must still use "colorpick" at that point.
    for (const auto& entry : entries) {
        if (!entry.first->isPickable()) continue;
        for (eng::Mesh* mesh : entry.second) mesh->getMaterial()->setTechnique("default");
    }
    if (saved) {
        saved->update();
        saved->apply(renderer);
    }
    // Must come before the framebuffer is unbound, since GL reads from the bound one. A row is 8 *
    // 3 = 24 bytes, a multiple of every GL pack alignment, so the rows lie in the buffer without
    // padding.
    gl.readPixels(0, 0, SIZE, SIZE, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    gl.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    renderer.setClearColor(background);

    // Row 3, column 4 is pixel 28, which starts at byte 84 of 192. The bytes 0, 1, 2 there give
    // 0x000102FF, the colour of count 258; alpha isn't read and is filled in as 255, as in the
    // colours handed out.
    const size_t at = static_cast<size_t>((PICK_ROW * SIZE + PICK_COLUMN) * 3);
    pickedColour = (static_cast<uint32_t>(pixels[at]) << 24) | (static_cast<uint32_t>(pixels[at + 1]) << 16) |
                   (static_cast<uint32_t>(pixels[at + 2]) << 8) | 0xFFu;
}

const eng::Handle<EntityNode>& ColorPicker::getPickedEntity() {
    // Searches only when the colour has changed. The background is not in the map, so moving off
    // an entity ends in the empty handle.
    if (pickedColour != handledColour) {
        const auto found = colours.find(pickedColour);
        if (found == colours.end()) {
            pickedEntity = nullptr;
        } else {
            pickedEntity = found->second;
            ENG_LOG_DEBUG(logger, "picked color %d entity %s", pickedColour, pickedEntity);
        }
        handledColour = pickedColour;
    }
    return pickedEntity;
}

} // namespace GameClient
