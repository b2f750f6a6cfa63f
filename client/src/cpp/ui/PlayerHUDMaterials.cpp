// The player HUD's material types, built once at start-up; the HUD itself is in PlayerHUD.cpp.
#include "ui/PlayerHUD.h"

#include "ui/HudMaterial.h"

#include <eng/BuiltInMaterials>
#include <eng/Logger>
#include <eng/Material>

namespace {

// Passed to every newType call below, so problems found while building any of the five types are
// logged under the HUD's own name.
eng::Logger playerHUDLogger("com.corvane.client.ui.PlayerHUD", __FILE__);

} // namespace

namespace GameClient {

namespace HudUniformNames {
// These handles are the keys for the bars' uniforms: the types below add uniforms under them, and
// a bar later finds its uniform by passing the same handle to getUniform. They are built during
// static initialisation, whose order across source files is not fixed, so no other file's static
// initialiser may rely on them.
const eng::Handle<eng::MaterialUniformName> fullUVs(new eng::MaterialUniformName("fullUVs"));
const eng::Handle<eng::MaterialUniformName> emptyUVs(new eng::MaterialUniformName("emptyUVs"));
const eng::Handle<eng::MaterialUniformName> percent(new eng::MaterialUniformName("percent"));
const eng::Handle<eng::MaterialUniformName> padding(new eng::MaterialUniformName("padding"));
const eng::Handle<eng::MaterialUniformName> barUV(new eng::MaterialUniformName("barUV"));
const eng::Handle<eng::MaterialUniformName> fillColor(new eng::MaterialUniformName("fillColor"));
const eng::Handle<eng::MaterialUniformName> background(new eng::MaterialUniformName("background"));
const eng::Handle<eng::MaterialUniformName> foreground(new eng::MaterialUniformName("foreground"));
} // namespace HudUniformNames

// All five are null until createMaterialTypes runs, so anything that builds a material from one of
// them has to come after it.
eng::Handle<eng::MaterialType> PlayerHUD::textureMaterialType;
eng::Handle<eng::MaterialType> PlayerHUD::healthMaterialType;
eng::Handle<eng::MaterialType> PlayerHUD::verticalHealthMaterialType;
eng::Handle<eng::MaterialType> PlayerHUD::horizontalHealthMaterialType;
eng::Handle<eng::MaterialType> PlayerHUD::statusMaterialType;

namespace {

using namespace HudUniformNames;
using HudMaterial::setVec2;
using HudMaterial::setVec4;

// The two health bars drawn from a full and an empty image share their uniforms.
eng::Handle<eng::MaterialType> imageHealthType(const char* shader) {
    eng::Handle<eng::MaterialType> type = HudMaterial::newType(shader, playerHUDLogger);
    // The rectangle 0, 0, 1, 1 spans a whole texture, a neutral default for a material that sets
    // no region of its own.
    setVec4(type->addUniform(fullUVs), 0.0f, 0.0f, 1.0f, 1.0f);
    setVec4(type->addUniform(emptyUVs), 0.0f, 0.0f, 1.0f, 1.0f);
    type->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    type->addUniform(HudUniformNames::percent)->setFloat(0.0f);
    setVec2(type->addUniform(HudUniformNames::padding), 0.0f, 0.0f);
    type->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    // Comes after the last addUniform, as for every type here; add a new uniform above this call.
    HudMaterial::finishType(*type);
    return type;
}

} // namespace

void PlayerHUD::createMaterialTypes() {
    // Each type is completed in a local handle and only then stored in its static member, so the
    // member never refers to a type that still lacks uniforms.
    eng::Handle<eng::MaterialType> texture = HudMaterial::newType("ui.hud.texture.frag", playerHUDLogger);
    texture->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    texture->addUniform(eng::saturationUniformName())->setFloat(1.0f);
    texture->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    HudMaterial::finishType(*texture);
    textureMaterialType = texture;

    eng::Handle<eng::MaterialType> health = HudMaterial::newType("ui.hud.health.frag", playerHUDLogger);
    setVec4(health->addUniform(HudUniformNames::fillColor), 1.0f, 0.0f, 0.0f, 1.0f);
    // The qualifier is needed here: inside a PlayerHUD member function, plain background and
    // foreground would name the HUD's own texture components, which hide the uniform names.
    setVec4(health->addUniform(HudUniformNames::background), 0.0f, 0.0f, 1.0f, 1.0f);
    setVec4(health->addUniform(HudUniformNames::foreground), 0.0f, 0.0f, 1.0f, 1.0f);
    health->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    health->addUniform(HudUniformNames::percent)->setFloat(0.0f);
    setVec2(health->addUniform(HudUniformNames::padding), 0.0f, 0.0f);
    health->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    HudMaterial::finishType(*health);
    healthMaterialType = health;

    verticalHealthMaterialType = imageHealthType("ui.hud.vhealth.frag");
    horizontalHealthMaterialType = imageHealthType("ui.hud.hhealth.frag");

    eng::Handle<eng::MaterialType> status = HudMaterial::newType("ui.hud.status.frag", playerHUDLogger);
    status->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    // Despite its name this holds a fraction: PlayerStatusBar writes 0.5 for a half-full bar, not
    // 50. The default of 0 stands until the first draw.
    status->addUniform(HudUniformNames::percent)->setFloat(0.0f);
    setVec4(status->addUniform(HudUniformNames::barUV), 0.0f, 0.0f, 1.0f, 1.0f);
    status->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    HudMaterial::finishType(*status);
    statusMaterialType = status;
}

void PlayerHUD::releaseMaterialTypes() {
    // After this a new bar can be built only once createMaterialTypes has run again.
    textureMaterialType = nullptr;
    healthMaterialType = nullptr;
    verticalHealthMaterialType = nullptr;
    horizontalHealthMaterialType = nullptr;
    statusMaterialType = nullptr;
}

} // namespace GameClient
