/*
 * Supplies two ready-made material types, one drawing plain vertex colours and one multiplying
 * them by a texture, together with the shader sources they are built from. Types and vertex
 * sources are made on first request and kept in handles at namespace scope, so later callers share
 * them. Both types carry a gamma uniform and an updater factory; the updaters it makes carry the
 * two global gamma values into the uniform of their material at each update.
 */
#include <eng/BuiltInMaterials>

#include <eng/Material>
#include <eng/RenderSettings>
#include <eng/ShaderManager>
#include <eng/Technique>
#include <eng/TextureSettings>

namespace eng {

// Both globals are read again at each updater run, so a change reaches existing materials with
// their next update. While this switch is off, the value of gamma has no effect.
bool gammaEnabled = false;
// The shader uses the value directly as the exponent: 0.5 turns a channel of 0.25 into 0.5, while
// values above 1 darken.
float gamma = 1.0f;

namespace {

// Built before main; nothing reads them before main.
const Handle<MaterialUniformName> opacityName(new MaterialUniformName("opacity"));
// The strings repeat the uniform names in the shader texts below, so a rename has to be made in
// both places.
const Handle<MaterialUniformName> saturationName(new MaterialUniformName("saturation"));
const Handle<MaterialUniformName> gammaName(new MaterialUniformName("gamma"));

// The texts stay valid for the life of the process, as the shader manager's
// string sources require.
const char* const COLOR_VERTEX_TEXT = "attribute vec4 eng_Position;\n"
                                      "attribute vec4 eng_Normal;\n"
                                      "attribute vec4 eng_Color;\n"
                                      "attribute vec2 eng_TexCoord0;\n"
                                      "uniform mat4 eng_WorldViewProjectionMatrix;\n"
                                      "uniform float opacity;\n"
                                      "varying vec4 outColor;\n"
                                      "void main() {\n"
                                      "    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1);\n"
                                      "    outColor = eng_Color;\n"
                                      "    outColor.a *= opacity;\n"
                                      "}\n";

// Differs from the colour text by passing on the first texture coordinates. The varyings must
// agree in name and type with those the texture fragment text reads, otherwise the program does
// not link.
const char* const TEXTURE_VERTEX_TEXT = "attribute vec4 eng_Position;\n"
                                        "attribute vec4 eng_Normal;\n"
                                        "attribute vec4 eng_Color;\n"
                                        "attribute vec2 eng_TexCoord0;\n"
                                        "uniform mat4 eng_WorldViewProjectionMatrix;\n"
                                        "uniform float opacity;\n"
                                        "varying vec4 outColor;\n"
                                        "varying vec2 outTexture0;\n"
                                        "void main() {\n"
                                        "    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1);\n"
                                        "    outColor = eng_Color;\n"
                                        "    outColor.a *= opacity;\n"
                                        "    outTexture0 = eng_TexCoord0;\n"
                                        "}\n";

// GL ES drivers get no gamma uniform: the correction is compiled out there.
const char* const COLOR_FRAGMENT_TEXT = "#ifdef GL_ES\n"
                                        "precision highp float;\n"
                                        "#endif\n"
                                        "varying vec4 outColor;\n"
                                        "#ifndef GL_ES\n"
                                        "uniform float gamma;\n"
                                        "#endif\n"
                                        "void main() {\n"
                                        "    gl_FragColor = outColor;\n"
                                        "#ifndef GL_ES\n"
                                        "    if(gamma != 1.0) {\n"
                                        "\t      gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));\n"
                                        "    }\n"
                                        "#endif\n"
                                        "}\n";

const char* const TEXTURE_FRAGMENT_TEXT =
    "#ifdef GL_ES\n"
    "precision highp float;\n"
    "#endif\n"
    "varying vec4 outColor;\n"
    "varying vec2 outTexture0;\n"
    "uniform float saturation;\n"
    "uniform sampler2D imgTexture0;\n"
    "#ifndef GL_ES\n"
    "uniform float gamma;\n"
    "#endif\n"
    "void main() {\n"
    "    vec4 color = texture2D(imgTexture0, outTexture0);\n"
    "    if (saturation < 1.0) {\n"
    "        float intensity  = 0.3 * color.r + 0.59 * color.g + 0.11 * color.b;\n"
    "        color.rgb = intensity * (1.0 - saturation) + color.rgb * saturation;\n"
    "    }\n"
    "    gl_FragColor = outColor * color;\n"
    "#ifndef GL_ES\n"
    "    if(gamma != 1.0) {\n"
    "\t      gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));\n"
    "    }\n"
    "#endif\n"
    "}\n";

// Empty until first requested. The two vertex sources outlive releaseBuiltInMaterialTypes, and
// types built after it use them again.
Handle<ShaderSource> colorVertexShader;
Handle<ShaderSource> textureVertexShader;
Handle<MaterialType> colorMaterialType;
Handle<MaterialType> textureMaterialType;

// Steps shared by both types up to the uniforms: one technique "default"
// drawing unculled, without depth, blended.
Handle<MaterialType> newBuiltInType(const char* fragmentText, const Handle<ShaderSource>& vertexShader) {
    Handle<MaterialType> type(new MaterialType);
    Handle<TechniqueType> technique(new TechniqueType("default"));
    technique->fragmentSource = ShaderManager::sourceFromString(fragmentText, ShaderType::Fragment);
    // The vertex source is the shared one given by the caller, whereas the fragment source is
    // requested here for each type built.
    technique->vertexSource = vertexShader;
    RenderSettings& settings = *technique->renderSettings;
    settings.cullFace = CullFace::None;
    // With neither depth test nor depth write, overlapping surfaces are layered purely by the
    // order in which they are drawn.
    settings.depthTest = false;
    settings.depthWrite = false;
    settings.blend = true;
    type->techniques.push_back(technique);
    type->updateDefines();
    return type;
}

void addGamma(MaterialType& type) {
    type.updaterFactories.push_back(Handle<MaterialUpdaterFactory>(new GammaMaterialUpdaterFactory));
    type.addUniform(gammaName)->setFloat(1.0f);
}

} // namespace

const Handle<MaterialUniformName>& opacityUniformName() { return opacityName; }
const Handle<MaterialUniformName>& saturationUniformName() { return saturationName; }
const Handle<MaterialUniformName>& gammaUniformName() { return gammaName; }

Handle<ShaderSource> defaultColorVertexShader() {
    if (!colorVertexShader) colorVertexShader = ShaderManager::sourceFromString(COLOR_VERTEX_TEXT, ShaderType::Vertex);
    return colorVertexShader;
}

Handle<ShaderSource> defaultTextureVertexShader() {
    if (!textureVertexShader) {
        textureVertexShader = ShaderManager::sourceFromString(TEXTURE_VERTEX_TEXT, ShaderType::Vertex);
    }
    return textureVertexShader;
}

Handle<MaterialType> defaultColorMaterialType() {
    if (!colorMaterialType) {
        Handle<MaterialType> type = newBuiltInType(COLOR_FRAGMENT_TEXT, defaultColorVertexShader());
        type->addUniform(opacityName)->setFloat(1.0f);
        addGamma(*type);
        // Assigned only once the type is complete: if a step above throws, the handle stays empty
        // and the next call builds the type from the start.
        colorMaterialType = type;
    }
    return colorMaterialType;
}

Handle<MaterialType> defaultTextureMaterialType() {
    if (!textureMaterialType) {
        Handle<MaterialType> type = newBuiltInType(TEXTURE_FRAGMENT_TEXT, defaultTextureVertexShader());
        type->addUniform(opacityName)->setFloat(1.0f);
        type->addUniform(saturationName)->setFloat(1.0f);
        addGamma(*type);
        // The sampler "imgTexture0" is no material uniform: it keeps its
        // initial 0 and so samples unit 0.
        TextureUnitSettings& unit = type->techniques.front()->textureSettings->units[0];
        // Neither filter reads mipmaps, so a texture with only its base level can be sampled.
        // Repeat makes coordinates outside 0 to 1 tile.
        unit.minificationFilter = MinificationFilter::BilinearNoMipMaps;
        unit.magnificationFilter = MagnificationFilter::Bilinear;
        unit.wrapS = WrapMode::Repeat;
        unit.wrapT = WrapMode::Repeat;
        textureMaterialType = type;
    }
    return textureMaterialType;
}

// The next request builds a new type, distinct from those handed out before, so types from before
// and after a release must not be expected to compare equal.
void releaseBuiltInMaterialTypes() {
    colorMaterialType = nullptr;
    textureMaterialType = nullptr;
}

// Starting from 1.0 fits either state of the switch: if it is off, the uniform already holds the
// neutral value and update has nothing to write; if it is on, the first update stores the current
// gamma.
GammaMaterialUpdater::GammaMaterialUpdater(Material& material)
    : gammaUniform(material.getUniform(gammaName)), enabled(gammaEnabled) {
    if (gammaUniform) gammaUniform->setFloat(1.0f);
}

void GammaMaterialUpdater::update(Spatial&, float) {
    if (!gammaUniform) return;
    // The last seen state makes switching off a single write. With gamma at 2.2, updates write 2.2
    // while the switch is on, the first one after it goes off writes 1.0, and later ones leave the
    // uniform alone.
    if (gammaEnabled != enabled) {
        enabled = gammaEnabled;
        if (!enabled) gammaUniform->setFloat(1.0f);
    }
    // Written on each update while enabled, because gamma can change without the switch changing.
    if (enabled) gammaUniform->setFloat(gamma);
}

// Each material needs its own updater, as the updater holds that material's uniform and the switch
// state last applied to it.
Handle<MaterialUpdater> GammaMaterialUpdaterFactory::createUpdater(Material& material) {
    return Handle<MaterialUpdater>(new GammaMaterialUpdater(material));
}

} // namespace eng
