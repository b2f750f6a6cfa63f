// The player's HUD. So far its start-up duty: the five material types that the HUD's images and
// bars draw with, built once while the client starts (before any level loads) and kept for the
// life of the process:
//
//     textureMaterialType            "ui.hud.texture.frag"  TextureComponent, interact icons
//     healthMaterialType             "ui.hud.health.frag"
//     verticalHealthMaterialType     "ui.hud.vhealth.frag"  TeamPlayerHealthBar
//     horizontalHealthMaterialType   "ui.hud.hhealth.frag"
//     statusMaterialType             "ui.hud.status.frag"   PlayerStatusBar
//
// Main thread only.
#ifndef GAMECLIENT_UI_PLAYERHUD_H
#define GAMECLIENT_UI_PLAYERHUD_H

#include <eng/Handle>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>

namespace GameClient {

// The uniform names of the HUD's bars ("opacity", "saturation" and "gamma" are the engine's).
namespace HudUniformNames {
extern const eng::Handle<eng::MaterialUniformName> fullUVs;
extern const eng::Handle<eng::MaterialUniformName> emptyUVs;
extern const eng::Handle<eng::MaterialUniformName> percent;
extern const eng::Handle<eng::MaterialUniformName> padding;
extern const eng::Handle<eng::MaterialUniformName> barUV;
extern const eng::Handle<eng::MaterialUniformName> fillColor;
extern const eng::Handle<eng::MaterialUniformName> background;
extern const eng::Handle<eng::MaterialUniformName> foreground;
} // namespace HudUniformNames

class PlayerHUD {
public:
    // Builds the five types in the order above (a second call replaces them). A fragment shader
    // missing from the shader resources is logged at Error with its name; its type is still built.
    static void createMaterialTypes();
    // Lets the five types go (process exit, tests); materials keep their own handles.
    static void releaseMaterialTypes();

    static eng::Handle<eng::MaterialType> textureMaterialType;
    static eng::Handle<eng::MaterialType> healthMaterialType;
    static eng::Handle<eng::MaterialType> verticalHealthMaterialType;
    static eng::Handle<eng::MaterialType> horizontalHealthMaterialType;
    static eng::Handle<eng::MaterialType> statusMaterialType;
};

} // namespace GameClient

#endif
