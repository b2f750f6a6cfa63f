/*
 * Builds a decal on a fresh scene node under the given parent and tints its meshes by the parent's
 * player index. When the parent is the local player's character, the controller also registers as
 * a stat listener from deploy to withdrawal and recolours the same meshes as energy crosses a
 * threshold. The last energy value seen is the state that links the callbacks: deploy picks the
 * starting colour from it, and later changes are compared with it.
 */
#include "cgo/fx/GroundMarkerCGO.h"

#include "cgo/fx/MeshColour.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/StatListener.h"
#include "ui/TeamCompass.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/RenderSettings>
#include <eng/Technique>

#include <vector>

namespace GameClient {

namespace {

eng::Logger groundMarkerCGOLogger("com.corvane.client.cgo.fx.GroundMarkerCGO", __FILE__);

CGOFactory<GroundMarkerCGO> groundMarkerFactory("cgo/fx/groundMarker");

// False for a character of no player (index -1): its marker keeps the material's colour.
bool playerColour(const CharacterNode& character, eng::ColorRGBA& colour) {
    return TeamCompass::teamColour(character.playerIndex, colour);
}

class GroundMarkerController : public DecalFXController, public StatListener {
public:
    // The parent must be a MainCharacterNode, because the body dereferences the cast result
    // without a check; buildImpl tests the cast before it chooses this class. The meshes come from
    // the marker's own node, not from the character.
    GroundMarkerController(const MaterialCGOPtr& material, const eng::Handle<SceneSpatial>& node,
                           const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                           const DecalCGOPtr& definition, const eng::Handle<FXContext>& context)
        : DecalFXController(material, node, parent, attachment, definition, context),
          character(eng::dynamicHandleCast<MainCharacterNode>(parent)), lastValue(0.0f), threshold(0.0f),
          meshes(gatherMeshes(node->getSpatial())) {
        threshold = character->specialAbilityThreshold;
        // When this is false, full and faded are not used, since colourMeshes returns early.
        coloured = playerColour(*character, full);
        faded = GroundMarkerCGO::fadedColour(full);
    }

    void deployCallback() override {
        DecalFXController::deployCallback();
        // The handle is empty after a withdrawal, so a later deploy does only the base part.
        if (!character) return;
        character->addHealthListener(StatListenerPtr(this));
        // The colour is chosen after registration, so a value reported while the listener is being
        // added already counts. Without one, lastValue is 0 and the marker starts faded for a
        // threshold above 0.
        colourMeshes(lastValue >= threshold ? full : faded);
    }

    void withdrawCallback() override {
        DecalFXController::withdrawCallback();
        if (character) character->removeHealthListener(StatListenerPtr(this));
        // Clearing the handle keeps a second withdrawal from removing the listener again.
        character = nullptr;
    }

    // Only stores the energy. No flash or recolouring happens here, so the stored value serves as
    // the baseline for the next statChanged.
    void statsChanged(float, float, float, float energy) override { lastValue = energy; }

    void statChanged(int32_t kind, float value) override {
        if (kind != StatListener::ENERGY) return;
        // Acts on crossings only, and reaching the threshold exactly counts as reached. With a
        // threshold of 50, going from 60 to 40 fades the marker, 40 to 50 flashes and restores the
        // full colour, and 50 to 70 does nothing.
        if (lastValue >= threshold && value < threshold) {
            colourMeshes(faded);
        } else if (lastValue < threshold && value >= threshold) {
            playKeyframe(GroundMarkerCGO::KEYFRAME_FLASH);
            colourMeshes(full);
        }
        // Stored after the comparison, which needs the previous value.
        lastValue = value;
    }

private:
    void colourMeshes(const eng::ColorRGBA& colour) {
        if (!coloured) return;
        for (const eng::Handle<eng::Mesh>& mesh : meshes) setMeshColour(*mesh, colour);
    }

    eng::Handle<MainCharacterNode> character;
    float lastValue;
    float threshold;
    std::vector<eng::Handle<eng::Mesh> > meshes;
    bool coloured;
    eng::ColorRGBA full;
    eng::ColorRGBA faded;
};

} // namespace

const std::string GroundMarkerCGO::KEYFRAME_FLASH = "flash";

// Blends each colour channel towards white and keeps alpha nearly as it was: (1, 0, 0, 1) becomes
// about (0.666, 0.333, 0.333, 0.999).
eng::ColorRGBA GroundMarkerCGO::fadedColour(const eng::ColorRGBA& colour) {
    return eng::ColorRGBA((colour.r + 1.0f) * 0.333f, (colour.g + 1.0f) * 0.333f, (colour.b + 1.0f) * 0.333f,
                          (colour.a + 2.0f) * 0.333f);
}

eng::Handle<FXController> GroundMarkerCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<SceneSpatial>& node,
                                                     const AttachmentType& attachment,
                                                     const eng::Handle<FXContext>& context) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<SceneSpatial> markerNode(new SceneSpatial(levelScene, initializeSpatial()));
    const DecalCGOPtr self(this);
    eng::Handle<FXController> controller;
    // The parent is checked before a controller exists: a controller registers with the level's
    // manager as it is made.
    if (node->isMainCharacter() && eng::dynamicHandleCast<MainCharacterNode>(node))
        controller = new GroundMarkerController(material, markerNode, node, attachment, self, context);
    else
        controller = new DecalFXController(material, markerNode, node, attachment, self, context);
    const CharacterNode* character = dynamic_cast<const CharacterNode*>(node.get());
    eng::ColorRGBA colour;
    // A parent that is no character, or a character without a player colour, leaves both the sort
    // hints and the material's colour alone.
    if (character && playerColour(*character, colour)) {
        for (const eng::Handle<eng::Mesh>& mesh : gatherMeshes(markerNode->getSpatial())) {
            const eng::Handle<eng::Material>& meshMaterial = mesh->getMaterial();
            // A mesh without a material or a current technique has no hint to shift, but it is
            // still passed on for colouring.
            if (meshMaterial && meshMaterial->currentTechnique)
                meshMaterial->currentTechnique->renderSettings->sortHint -= 10000;
            setMeshColour(*mesh, colour);
        }
    }
    return controller;
}

} // namespace GameClient
