/*
 * Builds a full-screen picture from two quads in the orthographic bucket, a black one and a
 * textured one, under a node of its own. buildImpl does the preparation: it leaves early when
 * something it needs is missing, loads the texture, sizes the quads from the UI manager's
 * measurements and passes the finished node to a controller. The controller adds that node to the
 * scene and turns the HUD off when shown; when detached it removes the node, turns the HUD on and
 * drops the texture. The HUD flag and the texture cache are shared with the rest of the level.
 */
#include "cgo/fx/ComicOverlayCGO.h"

#include "cgo/FXNodeController.h"
#include "client/LevelInstance.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "resource/TextureCache.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "ui/UIManager.h"

#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/Quad>
#include <eng/Technique>
#include <eng/Texture>
#include <eng/TextureSettings>

namespace GameClient {

namespace {

CGOFactory<ComicOverlayCGO> comicOverlayFactory("cgo/fx/comicOverlay");

// The sort hint of every comic overlay: in front of the other screen FX.
const int32_t COMIC_SORT_HINT = 100;

class ComicOverlayController : public FXNodeController {
public:
    ComicOverlayController(const eng::Handle<ComicOverlayCGO>& definition, const eng::Handle<SceneSpatial>& node,
                           const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                           const eng::Handle<FXContext>& context)
        : FXNodeController(definition->name, node, parent, attachment, definition, context), definition(definition) {}

protected:
    bool attachAndShowImpl() override {
        const eng::Handle<LevelScene>& scene = m_node->getLevelScene();
        scene->addFX(m_node);
        m_node->setAlpha(definition->fadeInTime, 0.01f, 1.0f);
        m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
        // buildImpl has already refused a scene without a UI manager, but the scene is asked again
        // here and in detachImpl, as both run later than the build.
        if (scene->uiManager) scene->uiManager->hudVisible = false;
        return true;
    }

    void detachImpl(bool) override {
        const eng::Handle<LevelScene>& scene = m_node->getLevelScene();
        // The node is taken out, and told so, only while it still has a parent; the HUD and the
        // texture are dealt with either way.
        if (m_node->getSpatial()->getParent()) {
            m_node->getSpatial()->removeFromParent();
            m_node->detachedFromScene();
        }
        if (scene->uiManager) scene->uiManager->hudVisible = true;
        const Level* level = scene->getLevel();
        if (level && level->resourceManager) {
            // The loader hands out its caches by a general type, so the cast finds the texture
            // cache; if it gives null, the texture simply stays loaded.
            TextureCache* cache = dynamic_cast<TextureCache*>(
                level->resourceManager->getLoader()->getCache(ResourceLoader::TEXTURE_CACHE));
            // Removal goes by the same name that buildImpl requested, so any later build has to
            // request the picture again.
            if (cache) cache->removeTexture(definition->textureName);
        }
    }

private:
    // The base class is given the definition too; this handle keeps its full type, which
    // textureName needs.
    eng::Handle<ComicOverlayCGO> definition;
};

eng::Handle<eng::Mesh> screenQuad(const std::string& name, ResourceLoaderBucket& bucket, float width, float height) {
    eng::Handle<eng::Mesh> mesh(new eng::Mesh(name));
    mesh->setMeshData(bucket.requestQuad(width, height, static_cast<int32_t>(eng::QuadOrientation::XY), 0));
    mesh->getSceneHints()->renderBucketType = eng::RenderBucketType::Ortho;
    // The quad lies in screen coordinates, not at a place in the world that a view test could
    // judge, so culling is turned off.
    mesh->getSceneHints()->cullHint = eng::CullHint::Never;
    return mesh;
}

} // namespace

ComicOverlayCGO::ComicOverlayCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Ortho); }

void ComicOverlayCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    // Set after the base class has read the node fields, so that a sort hint in the parameters
    // cannot replace it.
    sortHint = COMIC_SORT_HINT;
    capsule.readString("textureName", textureName);
    capsule.getState().getVec2("basis", basis);
}

// The height is fitted first, and the width decides only if the result is too wide. A 1600 by 800
// picture in a 1280 by 720 viewport starts with k = 0.9, which would be 1440 wide, so k becomes
// 0.8 and the size 1280 by 640. Both sides of the picture must be above 0, which buildImpl checks
// before the call.
glm::vec2 ComicOverlayCGO::fitPicture(const glm::vec2& picture, float viewportWidth, float viewportHeight) {
    float k = viewportHeight / picture.y;
    if (k * picture.x > viewportWidth) k = viewportWidth / picture.x;
    return picture * k;
}

eng::Handle<FXController> ComicOverlayCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<SceneSpatial>& node,
                                                     const AttachmentType& attachment,
                                                     const eng::Handle<FXContext>& context) {
    if (!node) return eng::Handle<FXController>();
    // The restriction concerns characters only: on any other kind of node the overlay is built
    // even with mainCharacter set.
    if (node->isCharacter() && mainCharacter && !node->isMainCharacter()) return eng::Handle<FXController>();
    const eng::Handle<LevelScene>& scene = node->getLevelScene();
    const Level* level = scene ? scene->getLevel() : nullptr;
    // All of these are used below without another check: the resource manager for the texture and
    // quads, the UI manager for the sizes.
    if (!level || !level->resourceManager || !scene->uiManager) return eng::Handle<FXController>();
    const ResourceLoaderBucketPtr bucket = level->resourceManager->createBucket();
    const eng::Handle<eng::TextureKey> texture = bucket->requestTextureAt(ResourceLocation::Texture, textureName);
    if (!texture) return eng::Handle<FXController>();
    glm::vec2 picture = basis;
    // Only two zeros select the texture's size; a basis such as (0, 5) goes on to the next check
    // and is refused. Since fitPicture rescales the picture, just the ratio of the basis counts:
    // (4, 3) and (800, 600) look the same.
    if (picture.x == 0.0f && picture.y == 0.0f)
        picture = glm::vec2(static_cast<float>(texture->width), static_cast<float>(texture->height));
    // A picture of no size has no scale that fits it: nothing to show.
    if (!(picture.x > 0.0f) || !(picture.y > 0.0f)) return eng::Handle<FXController>();
    const UIManager& ui = *scene->uiManager;
    const UIManager::Rect& viewport = ui.hudViewport;

    // This quad takes the screen's size while the picture takes at most the viewport's, so black
    // fills what the picture leaves free. A 1280 by 640 picture in a 1280 by 720 viewport has a
    // bar of 40 above and below.
    eng::Handle<eng::Mesh> background = screenQuad("background", *bucket, static_cast<float>(ui.screenWidth),
                                                   static_cast<float>(ui.screenHeight));
    background->setSolidColor(eng::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    eng::Handle<eng::Material> plain(new eng::Material(eng::defaultColorMaterialType()));
    plain->setTechnique("default");
    background->setMaterial(plain, true);
    background->setTranslation(glm::vec3(0.0f, 0.0f, -0.001f));

    const glm::vec2 size =
        fitPicture(picture, static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    eng::Handle<eng::Mesh> comic = screenQuad("Comic", *bucket, size.x, size.y);
    eng::Handle<eng::Material> textured(new eng::Material(eng::defaultTextureMaterialType()));
    textured->setTechnique("default");
    textured->setTexture(0, texture);
    // The page shows once: a repeating picture would blend its opposite edge into the border pixels.
    eng::TextureUnitSettings& unit = textured->currentTechnique->textureSettings->units[0];
    // Both directions need the clamp, as the picture may touch the viewport's edge in either one.
    unit.wrapS = eng::WrapMode::EdgeClamp;
    unit.wrapT = eng::WrapMode::EdgeClamp;
    comic->setMaterial(textured, true);
    // Both materials draw without a depth test, so the z offset alone does not put the background
    // behind the picture, and the ortho bucket leaves meshes of equal order in no fixed order: the
    // background goes just before the picture, and the page, like the other screen FX, takes its
    // sort hint as its place among them.
    comic->getSceneHints()->orthoOrder = sortHint;
    background->getSceneHints()->orthoOrder = sortHint - 1;

    eng::Handle<eng::Node> overlay(new eng::Node("FXComicOverlay " + name));
    overlay->attachChild(background);
    overlay->attachChild(comic);
    // Both quads hang from this node, so moving it to the middle of the viewport places them
    // together. A viewport with left 100 and width 1280 gives x = 740, and the sort hint of 100
    // gives z = 0.01.
    overlay->setTranslation(glm::vec3(static_cast<float>(viewport.left) + static_cast<float>(viewport.width) * 0.5f,
                                      static_cast<float>(viewport.top) + static_cast<float>(viewport.height) * 0.5f,
                                      static_cast<float>(sortHint) * 0.0001f));
    eng::Handle<SceneSpatial> overlayNode(new SceneSpatial(scene, overlay));
    // The new overlay node is what the controller shows and removes; the node that was passed in
    // serves as its parent.
    return eng::Handle<FXController>(
        new ComicOverlayController(eng::Handle<ComicOverlayCGO>(this), overlayNode, node, attachment, context));
}

} // namespace GameClient
