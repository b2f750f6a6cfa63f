// The shared material types of the client's material definitions, the name objects through
// which their uniforms and defines are addressed, and the small uniform setters the material
// code uses. The types are built once by MaterialCGO::initialize from the ten shader sources and
// only read afterwards; a type whose sources were missing stays null.
#ifndef GAMECLIENT_CGO_MATERIALTYPES_H
#define GAMECLIENT_CGO_MATERIALTYPES_H

#include <eng/Handle>
#include <eng/Logger>
#include <eng/MaterialDefines>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/ShaderManager>

#include <string>

namespace GameClient {

class ClientMaterialUpdaterFactory;

namespace MaterialNames {

typedef eng::Handle<eng::MaterialUniformName> Uniform;
typedef eng::Handle<eng::MaterialDefineName> Define;

const Uniform& pickColor();
const Uniform& alphaTestLevel();
const Uniform& opacity();
const Uniform& gamma();
const Uniform& time();
const Uniform& fogEnabled();
const Uniform& fogStart();
const Uniform& fogEnd();
const Uniform& fogColor();
const Uniform& fogAlphaLevelModifier();
const Uniform& tileSize();
const Uniform& texProjMatrix();
const Uniform& projUDiff();
const Uniform& projVDiff();
const Uniform& projUOffset();
const Uniform& projVOffset();
const Uniform& proj0Index();
const Uniform& projectionFactor();
const Uniform& highlightColor();
const Uniform& highlightPulse();
const Uniform& diffuseIndex();
const Uniform& altDiffuseIndex();
const Uniform& entityFactor();
const Uniform& expansionFactor();
const Uniform& grayScale();
const Uniform& useMaterialColor();
const Uniform& multiplyBlend();
const Uniform& minUV();
const Uniform& blendRatio();
const Uniform& auvTranslation();
const Uniform& auvRotationMatrix();
const Uniform& flipbookUV();
const Uniform& flipbookUV1();
const Uniform& flipbookWidth();
const Uniform& flipbookBlendRatio();
const Uniform& flipbookBlend();

const Define& HIGHLIGHT();
const Define& GRAYSCALE();
const Define& FLIPBOOK();
const Define& ANIMATEDUV();
const Define& PROJECTION();
const Define& LIGHTING();
const Define& SKINNED();
const Define& TEXTURE_BLEND();

extern const char* const DEFAULT_TECHNIQUE;
extern const char* const COLORPICK_TECHNIQUE;
extern const char* const DEPTH_TECHNIQUE;

} // namespace MaterialNames

// The eight shared types; null before initialize and when their sources were missing.
struct MaterialTypes {
    static const eng::Handle<eng::MaterialType>& scene();
    static const eng::Handle<eng::MaterialType>& entity();
    static const eng::Handle<eng::MaterialType>& particle();
    static const eng::Handle<eng::MaterialType>& effect();
    static const eng::Handle<eng::MaterialType>& flipbook();
    static const eng::Handle<eng::MaterialType>& animatedUV();
    static const eng::Handle<eng::MaterialType>& tripper();
    static const eng::Handle<eng::MaterialType>& invisible();

    // The source of one of the ten names ("scene.object.vert", ...), loaded at start-up; null
    // for any other name and for a source whose file was missing.
    static eng::Handle<eng::ShaderSource> source(const std::string& name);
    // The one client updater factory, first of every shared type's factories.
    static const eng::Handle<ClientMaterialUpdaterFactory>& clientUpdaterFactory();
    // Drops the types, sources and factory (tests build them again with other sources).
    static void release();
};

// The one logger of the material family ("com.corvane.client.cgo.MaterialCGO"), whose files share it.
eng::Logger& materialLogger();

// Setters of a uniform value; each switches the value's type first when it differs.
void setUniformFloat(eng::MaterialUniform& uniform, float value);
void setUniformInt(eng::MaterialUniform& uniform, int32_t value);
// One to four floats: a float, or a vector of 2 to 4; another count leaves the uniform as it is.
void setUniformFloats(eng::MaterialUniform& uniform, const float* values, int count);
void setUniformVec2(eng::MaterialUniform& uniform, float x, float y);
// Four floats in storage order.
void setUniformMatrix2(eng::MaterialUniform& uniform, const float* values);

} // namespace GameClient

#endif
