/*
 * Draws atlas pictures inside the Gwen GUI and builds framed icons and image buttons from them.
 * Each textured rectangle is a four-vertex engine mesh made on its first Render; until then the
 * setters for texture, colour and saturation only store values, which setupMaterial applies later.
 * Framed rectangles share one global material type, which has to be built before the first of them
 * is rendered. Icons stack two framed rectangles, the icon below and its frame above. Buttons with
 * an image per state pick one in updateImage, which their event handlers call after the base class
 * has changed the state.
 */
#include "panels/SubTexPanel.h"

#include "client/GWENRenderer.h"
#include "client/uires/UIResources.h"
#include "panels/MenuSkin.h"
#include "resource/ResourceLocation.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Skin.h>

#include <eng/Buffer>
#include <eng/BufferData>
#include <eng/BuiltInMaterials>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/ShaderManager>
#include <eng/SubTex>
#include <eng/Technique>
#include <eng/Texture>

#include <algorithm>
#include <map>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger subTexPanelLogger("com.corvane.client.panels.SubTexPanel", __FILE__);

} // namespace

namespace GameClient {

namespace {


// Uniform type codes.
const int32_t uniformInt = 3;
const int32_t uniformInt2 = 4;
const int32_t uniformFloat2 = 8;
const int32_t uniformFloat4 = 10;

// A null uniform is ignored, so callers can pass the result of getUniform, or a pointer not yet
// looked up, straight in. The type is switched before the write so that the two values land in a
// uniform already marked as a pair of ints.
void setInt2(eng::MaterialUniform* uniform, int32_t x, int32_t y) {
    if (!uniform) return;
    if (uniform->type != uniformInt2) uniform->setType(uniformInt2);
    uniform->ints()[0] = x;
    uniform->ints()[1] = y;
}

void setFloat2(eng::MaterialUniform* uniform, float x, float y) {
    if (!uniform) return;
    if (uniform->type != uniformFloat2) uniform->setType(uniformFloat2);
    uniform->floats()[0] = x;
    uniform->floats()[1] = y;
}

void setFloat4(eng::MaterialUniform* uniform, float x, float y, float z, float w) {
    if (uniform) uniform->setVec4(glm::vec4(x, y, z, w));
}

// Packs the image's atlas region into one vector as start U, start V, end U, end V. The defaults
// in buildMenuMaterialType, 0, 0, 1, 1, use the same order and mean the whole texture.
void setFloat4ToUV(eng::MaterialUniform* uniform, const eng::SubTex& image) {
    setFloat4(uniform, image.getStartU(), image.getStartV(), image.getEndU(), image.getEndV());
}

// Binds the image's whole atlas texture to the unit; which part is shown is decided by UV values
// set elsewhere. Filters and wrap modes live in the current technique, so without one only the
// texture is set. Callers therefore choose the technique first.
void setUnitTexture(eng::Material& material, int unit, const eng::SubTex& image, eng::MinificationFilter minFilter,
                    eng::MagnificationFilter magFilter) {
    material.setTexture(unit, image.texture);
    if (!material.currentTechnique) return;
    eng::TextureUnitSettings& settings = material.currentTechnique->textureSettings->units[unit];
    settings.minificationFilter = minFilter;
    settings.magnificationFilter = magFilter;
    // Clamping stops samples at the texture's edge from blending with the opposite edge.
    settings.wrapS = eng::WrapMode::EdgeClamp;
    settings.wrapT = eng::WrapMode::EdgeClamp;
}

} // namespace

// Does nothing when the type already exists, so repeated calls are harmless. The global is
// assigned only at the very end: if the shader is not found and this throws, the global stays null
// and a later call starts afresh instead of finding a half-built type.
void buildMenuMaterialType() {
    if (menuMaterialType) return;
    eng::Handle<eng::MaterialType> type(new eng::MaterialType);
    eng::Handle<eng::TechniqueType> technique(new eng::TechniqueType("default"));
    technique->vertexSource = eng::defaultTextureVertexShader();
    eng::Handle<eng::ResourceSource> fragment = ResourceLocation::Shader.open("ui.menu.frag");
    if (!fragment) throw eng::Exception(__FILE__, __LINE__, "Unable to find shader ui.menu.frag");
    technique->fragmentSource = eng::ShaderManager::loadSource(fragment);
    // Pictures are drawn over the GUI as its own rectangles are: no culling, no depth, blended.
    eng::RenderSettings& settings = *technique->renderSettings;
    settings.cullFace = eng::CullFace::None;
    settings.depthTest = false;
    settings.depthWrite = false;
    settings.blend = true;
    type->techniques.push_back(technique);
    type->updateDefines();

    type->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    type->addUniform(eng::saturationUniformName())->setFloat(1.0f);
    type->addUniform(MenuMaterialNames::baseColor)->setVec4(glm::vec4(0.0f, 0.0f, 0.0f, 0.0f));
    type->addUniform(MenuMaterialNames::backgroundUV)->setVec4(glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    type->addUniform(MenuMaterialNames::frameUV)->setVec4(glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    type->addUniform(MenuMaterialNames::maskUV)->setVec4(glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    // The zero sizes are placeholders that also fix each uniform's type as a pair of ints.
    // FramedTexturedRect fills in the real values per material in setTextures and resizeMesh.
    setInt2(type->addUniform(MenuMaterialNames::backgroundSize), 0, 0);
    setInt2(type->addUniform(MenuMaterialNames::frameSize), 0, 0);
    setInt2(type->addUniform(MenuMaterialNames::cornerSize), 0, 0);
    setInt2(type->addUniform(MenuMaterialNames::sideSize), 0, 0);
    setFloat2(type->addUniform(MenuMaterialNames::toTexel), 1.0f, 1.0f);
    // A sampler uniform holds a texture unit number. These two must match the units used in
    // FramedTexturedRect::setTextures: the picture on 0, the mask on 1.
    type->addUniform(MenuMaterialNames::backgroundAtlas)->setInt(0);
    type->addUniform(MenuMaterialNames::maskAtlas)->setInt(1);
    type->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    type->updaterFactories.push_back(eng::Handle<eng::MaterialUpdaterFactory>(new eng::GammaMaterialUpdaterFactory));
    menuMaterialType = type;
}

// Drops the global reference only. buildMenuMaterialType can build the type again afterwards, and
// must do so before another FramedTexturedRect sets up its material.
void releaseMenuMaterialType() { menuMaterialType = nullptr; }

// AbstractTexturedRect

AbstractTexturedRect::AbstractTexturedRect(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), meshWidth(0), meshHeight(0) {}

AbstractTexturedRect::~AbstractTexturedRect() {}

// Null until the first Render has made the mesh and its material. The setters take that null as
// the sign to store their value and stop.
eng::Material* AbstractTexturedRect::getMaterial() const { return mesh ? mesh->getMaterial().get() : nullptr; }

// Builds the quad with all positions and texture coordinates at zero; resizeMesh and setTexCoords
// fill them in later. Both write into the interleaved buffer, so interleave has to run here before
// either is called.
void AbstractTexturedRect::createMesh() {
    mesh = new eng::Mesh("AbstractTexturedRect");
    eng::Handle<eng::MeshData> data(new eng::MeshData());
    eng::Handle<eng::Buffer<float> > positions = eng::createVector2Buffer(4);
    eng::Handle<eng::Buffer<float> > coordinates = eng::createVector2Buffer(4);
    std::fill(positions->data(), positions->data() + 8, 0.0f);
    std::fill(coordinates->data(), coordinates->data() + 8, 0.0f);
    data->setVertexBuffer(eng::Handle<eng::FloatBufferData>(new eng::FloatBufferData(positions, 2)));
    data->setTextureCoords(eng::Handle<eng::FloatBufferData>(new eng::FloatBufferData(coordinates, 2)));
    // A fan over corners 0, 1, 2, 3 gives the triangles 0-1-2 and 0-2-3, so four vertices make the
    // rectangle without an index buffer. It relies on the corners being written in order around
    // the edge.
    data->indexMode = static_cast<int>(eng::IndexMode::TriangleFan);
    data->dataMode = eng::DataMode::VBO;
    data->interleave();
    mesh->setMeshData(data);
    mesh->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // Matches the zeroed positions, so the first Render with a non-empty size sees a difference
    // and calls resizeMesh.
    meshWidth = 0;
    meshHeight = 0;
}

// Overwrites one two-float attribute of all four vertices inside the interleaved buffer and leaves
// the others alone. With a stride of 4 floats and an attribute offset of 2, the last pair,
// values[6] and values[7], goes to floats 14 and 15. The mesh must exist already.
void AbstractTexturedRect::writeVertexPair(int attribute, const float (&values)[8]) {
    eng::MeshData& data = *mesh->getMeshData();
    eng::FloatBufferData& packed = *data.interleavedBuffer;
    const int stride = packed.getValuesPerTuple();
    float* out = packed.buffer->data() + data.attributeOffset[attribute];
    for (int vertex = 0; vertex < 4; ++vertex) {
        out[vertex * stride] = values[vertex * 2];
        out[vertex * stride + 1] = values[vertex * 2 + 1];
    }
    // The floats were changed through a raw pointer, which the buffer data cannot notice by
    // itself, so the change has to be flagged by hand.
    packed.dirty = true;
}

// The corners run top left, top right, bottom right, bottom left, the same order as in
// setTexCoords. Changing one order without the other would twist the picture.
void AbstractTexturedRect::resizeMesh(int w, int h) {
    meshWidth = w;
    meshHeight = h;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float positions[8] = {0.0f, 0.0f, fw, 0.0f, fw, fh, 0.0f, fh};
    writeVertexPair(eng::MeshData::POSITION, positions);
}

void AbstractTexturedRect::setTexCoords(float leftU, float topV, float rightU, float bottomV) {
    const float coordinates[8] = {leftU, topV, rightU, topV, rightU, bottomV, leftU, bottomV};
    writeVertexPair(eng::MeshData::TEXCOORD0, coordinates);
}

// Creates the mesh lazily, then draws only if the subclass says it is ready. A control without its
// images therefore takes up space but paints nothing.
void AbstractTexturedRect::Render(Gwen::Skin::Base* skin) {
    // Only the client's GUI renderer can draw an engine mesh inside the GUI; under another no
    // material is made that could not be drawn.
    GWENRenderer* renderer = dynamic_cast<GWENRenderer*>(skin->GetRender());
    if (!renderer) return;
    if (!mesh) {
        // The mesh comes first because setupMaterial attaches the material to it and, when an
        // image is already set, writes texture coordinates into its buffer.
        createMesh();
        setupMaterial();
    }
    if (!isReady()) return;
    const Gwen::Rect& bounds = GetRenderBounds();
    // The vertices hold only the size, and the position is handed to DrawMeshAt with the bounds.
    // Moving the control thus costs no buffer write; only a new size does.
    if (bounds.w != meshWidth || bounds.h != meshHeight) resizeMesh(bounds.w, bounds.h);
    mesh->getMaterial()->updateUpdaters(*mesh, 0.0f);
    renderer->DrawMeshAt(bounds, eng::Handle<eng::Spatial>(mesh.get()));
}

// TexturedRect

TexturedRect::TexturedRect(Gwen::Controls::Base* parent, const std::string& name)
    : AbstractTexturedRect(parent, name),
      minFilter(eng::MinificationFilter::NearestNeighborNoMipMaps),
      magFilter(eng::MagnificationFilter::NearestNeighbor),
      saturation(1.0f) {}

// Needs the image as well as the material, so setting a null texture makes the rectangle invisible
// even though the material still has the previous one bound.
bool TexturedRect::isReady() { return image && mesh && mesh->getMaterial(); }

void TexturedRect::setupMaterial() {
    eng::Handle<eng::Material> material(new eng::Material(eng::defaultTextureMaterialType()));
    material->setTechnique("default");
    if (eng::MaterialUniform* uniform = material->getUniform(eng::saturationUniformName()))
        uniform->setFloat(saturation);
    material->rebuildProgram();
    // Has to precede setTexture below, which finds the material through the mesh and would
    // otherwise only store the image.
    mesh->setMaterial(material, true);
    mesh->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // Passes the stored image back in, since a texture set before the first render had no material
    // or mesh to go to.
    setTexture(image);
}

void TexturedRect::setTexture(const eng::Handle<eng::SubTex>& newImage) {
    image = newImage;
    eng::Material* material = getMaterial();
    if (!image || !material) return;
    // The two filter members are read only here, so a change to them shows after the next
    // setTexture, or at the first render if no material exists yet.
    setUnitTexture(*material, 0, *image, minFilter, magFilter);
    setTexCoords(image->getStartU(), image->getStartV(), image->getEndU(), image->getEndV());
}

void TexturedRect::setSaturation(float value) {
    // Limited to the range 0 to 1, so 1.5 is kept as 1 and -0.2 as 0. It is stored before the
    // checks below so that setupMaterial can apply a value given before the first render.
    saturation = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    eng::Material* material = getMaterial();
    if (!image || !material) return;
    if (eng::MaterialUniform* uniform = material->getUniform(eng::saturationUniformName()))
        uniform->setFloat(saturation);
}

// Takes the height as given and derives the width from the image's aspect, truncated: a 200 x 100
// image at height 50 becomes 100 x 50. Without a usable image the control becomes a square.
void TexturedRect::fitHeight(int h) {
    if (image && image->height > 0)
        SetSize(static_cast<int>(static_cast<float>(image->width) / static_cast<float>(image->height) *
                                 static_cast<float>(h)),
                h);
    else
        SetSize(h, h);
}

// FramedTexturedRect

FramedTexturedRect::FramedTexturedRect(Gwen::Controls::Base* parent, const std::string& name)
    : AbstractTexturedRect(parent, name),
      cornerWidth(0),
      cornerHeight(0),
      backgroundSizeUniform(nullptr),
      baseColorUniform(nullptr),
      saturationUniform(nullptr),
      color(0, 0, 0, 0),
      saturation(1.0f) {
    // Gwen passes over controls without mouse input, so hovering and clicking reach the control
    // that holds this picture.
    SetMouseInputEnabled(false);
}

// The frame is left out on purpose: it is optional, as the icon layer of FramedIcon shows, while
// picture and mask are both required.
bool FramedTexturedRect::isReady() { return picture && mask && mesh && mesh->getMaterial(); }

void FramedTexturedRect::setupMaterial() {
    // Uses the global type as it stands, so buildMenuMaterialType must have run before this
    // control is first rendered.
    eng::Handle<eng::Material> material(new eng::Material(menuMaterialType));
    material->setTechnique("default");
    material->rebuildProgram();
    mesh->setMaterial(material, true);
    mesh->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // These raw pointers belong to the material and stay usable only while the mesh holds it. They
    // are null before this point, which the setters tolerate; replacing the material means looking
    // them up again.
    backgroundSizeUniform = material->getUniform(MenuMaterialNames::backgroundSize);
    baseColorUniform = material->getUniform(MenuMaterialNames::baseColor);
    saturationUniform = material->getUniform(eng::saturationUniformName());
    // Replays the stored members through the ordinary setters, because values given before the
    // first render had no uniforms to go to.
    setTextures(picture, frame, mask, cornerWidth, cornerHeight);
    setColor(color);
    setSaturation(saturation);
}

// Stores everything first, then updates the material if there is one and both picture and mask are
// present. Only the picture's and the mask's textures are bound. The frame contributes just its
// size and UV region, so it has to lie in the same atlas texture as the mask.
void FramedTexturedRect::setTextures(const eng::Handle<eng::SubTex>& newPicture, const eng::Handle<eng::SubTex>& newFrame,
                                     const eng::Handle<eng::SubTex>& newMask, int cw, int ch) {
    picture = newPicture;
    frame = newFrame;
    mask = newMask;
    cornerWidth = cw;
    cornerHeight = ch;
    eng::Material* material = getMaterial();
    if (!picture || !mask || !material) return;
    setUnitTexture(*material, 0, *picture, eng::MinificationFilter::BilinearNoMipMaps,
                   eng::MagnificationFilter::Bilinear);
    setUnitTexture(*material, 1, *mask, eng::MinificationFilter::NearestNeighborNoMipMaps,
                   eng::MagnificationFilter::NearestNeighbor);
    setInt2(material->getUniform(MenuMaterialNames::cornerSize), cw, ch);
    // What is left of the mask between its corners: a 32 x 32 mask with corners of 10 has sides of
    // 12 x 12. The corners must not exceed half the mask, or this turns negative.
    setInt2(material->getUniform(MenuMaterialNames::sideSize), mask->width - 2 * cw, mask->height - 2 * ch);
    if (frame) {
        setInt2(material->getUniform(MenuMaterialNames::frameSize), frame->width, frame->height);
        setFloat4ToUV(material->getUniform(MenuMaterialNames::frameUV), *frame);
    } else {
        // Written even without a frame, since otherwise the size and region of an earlier frame
        // would stay in the material.
        setInt2(material->getUniform(MenuMaterialNames::frameSize), 0, 0);
        setFloat4(material->getUniform(MenuMaterialNames::frameUV), 0.0f, 0.0f, 0.0f, 0.0f);
    }
    setFloat4ToUV(material->getUniform(MenuMaterialNames::backgroundUV), *picture);
    setFloat4ToUV(material->getUniform(MenuMaterialNames::maskUV), *mask);
    eng::TextureKey& maskTexture = *mask->texture;
    // The size of one texel in UV units, used for both mask and frame as they share the texture:
    // 1/1024 for a width of 1024. The casts matter, as integer division would give 0.
    setFloat2(material->getUniform(MenuMaterialNames::toTexel), 1.0f / static_cast<float>(maskTexture.width),
              1.0f / static_cast<float>(maskTexture.height));
    setTexCoords(picture->getStartU(), picture->getStartV(), picture->getEndU(), picture->getEndV());
}

void FramedTexturedRect::setColor(const Gwen::Color& newColor) {
    color = newColor;
    // Brings the 0 to 255 channels, alpha included, to 0 to 1: 51 becomes 0.2. Before the first
    // render the uniform is null and only the stored colour changes.
    setFloat4(baseColorUniform, color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

void FramedTexturedRect::setSaturation(float value) {
    saturation = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    if (saturationUniform) saturationUniform->setFloat(saturation);
}

// Keeps the drawn size in pixels in the material too. Render calls this only on a size change, so
// a second place that resized the mesh without it would leave the uniform behind.
void FramedTexturedRect::resizeMesh(int w, int h) {
    AbstractTexturedRect::resizeMesh(w, h);
    setInt2(backgroundSizeUniform, w, h);
}

// Finds the largest size with the picture's aspect that fits into w x h, trying full height first
// and full width second. For a 200 x 100 picture in a 100 x 100 box, full height would need a
// width of 200, so full width wins with 100 x 50. Without a usable picture the whole box is taken.
void FramedTexturedRect::fitSize(int w, int h) {
    if (!picture || picture->height <= 0) {
        SetSize(w, h);
        return;
    }
    const float aspect = static_cast<float>(picture->width) / static_cast<float>(picture->height);
    const int firstW = static_cast<int>(static_cast<float>(h) * aspect);
    const int secondH = static_cast<int>(static_cast<float>(w) / aspect);
    const bool firstValid = firstW <= w;
    const bool secondValid = secondH <= h;
    // Truncation can let both candidates fit, and then the larger area wins. A 3 x 2 picture in a
    // 100 x 67 box gives 100 x 67 and 100 x 66, so the first is taken.
    if (firstValid && (!secondValid || firstW * h >= w * secondH))
        SetSize(firstW, h);
    else if (secondValid)
        SetSize(w, secondH);
    else
        SetSize(w, h);
}

// FramedIcon

FramedIcon::FramedIcon(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), cornerWidth(0), cornerHeight(0) {
    overlayLayer = new FramedTexturedRect(this, "");
    iconLayer = new FramedTexturedRect(this, "");
    // Hidden until showIcon gives it an image.
    iconLayer->Hide();
}

FramedIcon::FramedIcon(const std::string& shadow, const std::string& frameImage, const std::string& maskImage, int cw,
                       int ch, Gwen::Controls::Base* parent, const std::string& name)
    : FramedIcon(parent, name) {
    shadowName = shadow;
    frameName = frameImage;
    maskName = maskImage;
    cornerWidth = cw;
    cornerHeight = ch;
    // No material exists yet, so both colours are only stored here and reach the uniforms at the
    // first render.
    overlayLayer->setColor(Gwen::Color(0, 0, 0, 0));
    // The icon lies on black, so a picture with transparent parts reads as a dark silhouette.
    iconLayer->setColor(Gwen::Color(0, 0, 0, 255));
    setFrame(shadow, frameImage, maskImage, cw, ch);
}

// Keeps the names and corner sizes because showIcon needs the mask and corners again for every
// later icon.
void FramedIcon::setFrame(const std::string& shadow, const std::string& frameImage, const std::string& maskImage,
                          int cw, int ch) {
    shadowName = shadow;
    frameName = frameImage;
    maskName = maskImage;
    cornerWidth = cw;
    cornerHeight = ch;
    overlayLayer->setTextures(TextureAtlas::getTexture(shadowName, ""), TextureAtlas::getTexture(frameName, ""),
                              TextureAtlas::getTexture(maskName, ""), cw, ch);
    // Rebuilds the icon layer with the new mask and corners. It works from the stored names, so an
    // image given through setIconTexture is lost here: the layer falls back to the last named
    // icon, or hides if there is none. Such an image has to be set again after a frame change.
    setIcon(iconName, fallbackName);
}

// Remembers both names so that setFrame can repeat the call. An empty name hides the layer, and
// the frame stays visible.
void FramedIcon::setIcon(const std::string& icon, const std::string& fallback) {
    iconName = icon;
    fallbackName = fallback;
    if (iconName.empty()) {
        iconLayer->Hide();
        return;
    }
    showIcon(TextureAtlas::getTexture(iconName, fallbackName));
}

// Shows an image the caller already holds, without touching the stored icon names. A null handle
// hides the layer.
void FramedIcon::setIconTexture(const eng::Handle<eng::SubTex>& image) {
    if (!image) {
        iconLayer->Hide();
        return;
    }
    showIcon(image);
}

// Gives the icon the same mask and corners as the overlay, so both have the same outline, but no
// frame, as the overlay draws that. Should the image be null, the layer is shown yet paints
// nothing, because isReady requires a picture.
void FramedIcon::showIcon(const eng::Handle<eng::SubTex>& image) {
    iconLayer->setTextures(image, eng::Handle<eng::SubTex>(), TextureAtlas::getTexture(maskName, ""), cornerWidth,
                           cornerHeight);
    iconLayer->Show();
    // Below the overlay, which frames it.
    iconLayer->SendToBack();
}

// The aspect comes from the overlay's picture, the shadow, and not from the icon: with a 100 x 50
// shadow, width 60 gives height 30. Without a usable shadow the result is a square. Call it after
// setFrame, as a later frame does not resize the control.
void FramedIcon::setWidthKeepAspect(int w) {
    int h = w;
    if (const eng::Handle<eng::SubTex>& shadow = overlayLayer->getPicture()) {
        if (shadow->height > 0)
            h = static_cast<int>(static_cast<float>(w) /
                                 (static_cast<float>(shadow->width) / static_cast<float>(shadow->height)));
    }
    overlayLayer->SetSize(w, h);
    iconLayer->SetSize(overlayLayer->Width(), overlayLayer->Height());
    SetSize(overlayLayer->Width(), overlayLayer->Height());
}

// The counterpart of setWidthKeepAspect: a 100 x 50 shadow at height 30 gives width 60.
void FramedIcon::setHeightKeepAspect(int h) {
    int w = h;
    if (const eng::Handle<eng::SubTex>& shadow = overlayLayer->getPicture()) {
        if (shadow->height > 0)
            w = static_cast<int>(static_cast<float>(shadow->width) / static_cast<float>(shadow->height) *
                                 static_cast<float>(h));
    }
    overlayLayer->SetSize(w, h);
    iconLayer->SetSize(overlayLayer->Width(), overlayLayer->Height());
    SetSize(overlayLayer->Width(), overlayLayer->Height());
}

// Stretches both layers over the whole control, so a plain SetSize on the icon carries over to
// them at the next layout.
void FramedIcon::Layout(Gwen::Skin::Base*) {
    overlayLayer->SetBounds(GetRenderBounds());
    iconLayer->SetBounds(GetRenderBounds());
}

// FramedRelicIcon

namespace {

// One row per frame kind. The single corner value serves as both corner width and corner height.
struct FrameStyle {
    const char* shadow;
    const char* frame;
    const char* mask;
    int corner;
};

// Kinds 1 hero, 2 relic, 3 portrait.
const FrameStyle framedIconStyles[] = {
    {"frame.character.shadow", "frame.character", "frame.character.mask", 10},
    {"frame.character.shadow", "frame.relic", "frame.character.mask", 10},
    {"frame.portrait.shadow", "frame.portrait.highlight", "frame.portrait.mask", 8},
};

} // namespace

// Kind 0 means that no frame has been chosen. Until setFrameKind is called the overlay has neither
// picture nor mask and so draws nothing.
FramedRelicIcon::FramedRelicIcon(Gwen::Controls::Base* parent, const std::string& name)
    : FramedIcon(parent, name), kind(0) {}

// Kinds count from 1 and table rows from 0: kind 2 uses row 1, "frame.relic" with corners of 10.
// The range check guards the array access, so a new row needs the upper limit raised as well.
void FramedRelicIcon::setFrameKind(int newKind) {
    kind = newKind;
    if (kind >= 1 && kind <= 3) {
        const FrameStyle& style = framedIconStyles[kind - 1];
        setFrame(style.shadow, style.frame, style.mask, style.corner, style.corner);
    } else {
        // The atlas lookup answers the empty names with its own fallback picture.
        setFrame("", "", "", 0, 0);
    }
}

// FramedCharacterPortrait

FramedCharacterPortrait::FramedCharacterPortrait(Gwen::Controls::Base* parent, const std::string& name)
    : FramedIcon(parent, name), kind(0) {}

void FramedCharacterPortrait::initPortraitFrame() {
    kind = 2;
    // Repeats the last row of framedIconStyles by value, so a change to the portrait style has to
    // be made in both places.
    setFrame("frame.portrait.shadow", "frame.portrait.highlight", "frame.portrait.mask", 8, 8);
}

// Builds the icon name from the id after stripNumberSuffix: if that yields "knight", the atlas is
// asked for "knight.crop.02". An empty id removes the portrait and leaves the frame.
void FramedCharacterPortrait::setCharacter(const std::string& id) {
    heroId = id;
    if (heroId.empty()) {
        setIcon("", "");
        return;
    }
    setIcon(stripNumberSuffix(heroId) + ".crop.02", "");
}

int relicButtonHeightForWidth(int w) {
    // An atlas without the frame is a broken install: the null handle fails here. Held, since the
    // lookup may hand back a picture no one else keeps.
    const eng::Handle<eng::SubTex> frame = TextureAtlas::getTexture("button.relic.normal", "");
    // Multiplies in double before dividing, then truncates: a 200 x 50 frame at width 100 gives
    // 25. Integer division of height by width would give 0 here.
    return static_cast<int>(static_cast<double>(w) * frame->height / frame->width);
}

// Image buttons

namespace {

// The image that fixes a button's size: a broken install (not even "error.dds") fails here.
eng::Handle<eng::SubTex> imageButtonSizingImage(const std::string& name) {
    eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(name, "");
    // The callers use this image's size without checking the handle, in their constructors and
    // again in the setters that keep the aspect, so a null one must not get past this point.
    if (!image) throw eng::NullHandleException(__FILE__, __LINE__);
    return image;
}

// Shows the image unless it is the one shown already; answers whether it changed.
bool showImageButtonState(Gwen::Controls::ImagePanel* panel, eng::Handle<eng::SubTex>& shown,
                          const eng::Handle<eng::SubTex>& chosen) {
    // A missing state image leaves the previous one on screen instead of blanking the button.
    // Skipping the image already shown also makes it cheap to call updateImage on every event.
    if (!chosen || chosen == shown) return false;
    shown = chosen;
    UIResources::setImageFromSubTex(panel, chosen, false, false);
    return true;
}

// The other side of an image's size at the given width or height, truncated; square for an
// image without area (a malformed atlas entry must not divide by zero).
int imageButtonHeightForWidth(const eng::SubTex& image, int w) {
    if (image.width <= 0 || image.height <= 0) return w;
    // Multiplying first keeps the fraction: a 30 x 20 image at width 48 gives 960 / 30 = 32,
    // whereas 20 / 30 alone would be 0. The 64-bit product cannot overflow for int inputs.
    return static_cast<int>(static_cast<long long>(w) * image.height / image.width);
}

int imageButtonWidthForHeight(const eng::SubTex& image, int h) {
    if (image.width <= 0 || image.height <= 0) return h;
    return static_cast<int>(static_cast<long long>(h) * image.width / image.height);
}

// Of (a × d, d) and (c, c ÷ a), truncated, the one with the larger area (the first on a tie): the
// size with the aspect a that covers c × d.
Gwen::Point pictureCoverSize(float aspect, int c, int d) {
    // For aspect 2 and an area of 100 x 100 the candidates are 200 x 100 and 100 x 50. The first
    // is larger and covers the area, with 100 pixels of width to spare that the caller centres.
    const Gwen::Point byHeight(static_cast<int>(aspect * static_cast<float>(d)), d);
    const Gwen::Point byWidth(c, static_cast<int>(static_cast<float>(c) / aspect));
    return byHeight.x * byHeight.y >= byWidth.x * byWidth.y ? byHeight : byWidth;
}

} // namespace

// IconButton

IconButton::IconButton(const std::string& iconName, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name), imagePanel(nullptr) {
    // The icon name is only the middle part: "play" leads to "button.icon.play.normal" and its
    // hover, down and disable siblings.
    build("button.icon." + iconName + ".normal", "button.icon." + iconName + ".hover",
          "button.icon." + iconName + ".down", "button.icon." + iconName + ".disable");
    SetKeyboardInputEnabled(false);
}

IconButton::IconButton(const std::string& normalName, const std::string& hoverName, const std::string& downName,
                       const std::string& disableName, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name), imagePanel(nullptr) {
    build(normalName, hoverName, downName, disableName);
}

// Shared by both constructors. The images are loaded before the panel is made, and updateImage
// runs last because it needs both.
void IconButton::build(const std::string& normalName, const std::string& hoverName, const std::string& downName,
                       const std::string& disableName) {
    disableImage = TextureAtlas::getTexture(disableName, "");
    normalImage = imageButtonSizingImage(normalName);
    hoverImage = TextureAtlas::getTexture(hoverName, "");
    downImage = TextureAtlas::getTexture(downName, "");
    imagePanel = new Gwen::Controls::ImagePanel(this, "");
    // Otherwise the panel, which covers the button's inner area, would take the hover and click
    // events meant for the button.
    imagePanel->SetMouseInputEnabled(false);
    SetSize(normalImage->width, normalImage->height);
    toggleEvent.AddControl(this, &IconButton::onToggled);
    updateImage();
}

// The first matching state wins: disabled, pressed, hovered, normal. A toggle button that is
// switched off also shows the disabled image, although it can still be clicked, and so gives no
// hover or press feedback until it is on.
void IconButton::updateImage() {
    const eng::Handle<eng::SubTex>* chosen = &normalImage;
    if (IsDisabled() || (IsToggle() && !GetToggleState()))
        chosen = &disableImage;
    else if (IsDepressed())
        chosen = &downImage;
    else if (IsHovered())
        chosen = &hoverImage;
    showImageButtonState(imagePanel, shownImage, *chosen);
}

// Sized by the normal image whatever state is shown, so the button does not change shape when its
// state does.
void IconButton::setWidthKeepAspect(int w) { SetSize(w, imageButtonHeightForWidth(*normalImage, w)); }

void IconButton::setHeightKeepAspect(int h) { SetSize(imageButtonWidthForHeight(*normalImage, h), h); }

void IconButton::playHoverSound(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateImage();
}

void IconButton::onHoverLeave(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateImage();
}

void IconButton::OnPress() {
    SkinnedButton::OnPress();
    updateImage();
}

// Base first: Gwen's button changes its pressed state in this handler, and updateImage reads that
// state. Reversed, the picture would lag one event behind.
void IconButton::OnMouseClickLeft(int x, int y, bool down) {
    SkinnedButton::OnMouseClickLeft(x, y, down);
    updateImage();
}

void IconButton::OnTouch(unsigned int touchId, int x, int y, bool down) {
    SkinnedButton::OnTouch(touchId, x, y, down);
    updateImage();
}

void IconButton::SetDisabled(bool disabled) {
    SkinnedButton::SetDisabled(disabled);
    updateImage();
}

void IconButton::onToggled(Gwen::Controls::Base*) { updateImage(); }

void IconButton::Layout(Gwen::Skin::Base* skin) {
    SkinnedButton::Layout(skin);
    // The image fills the area inside the padding and is stretched to it; the aspect holds only if
    // the button was sized through the setters that keep it.
    imagePanel->SetBounds(UIResources::getPaddedBounds(this));
}

// CloseButton

CloseButton::CloseButton(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : SkinnedButton(parent, "CloseButton"), skin(menuSkin) {
    SetPadding(Gwen::Padding(5, 5, 5, 5));
    imagePanel = new Gwen::Controls::ImagePanel(this, "");
    imagePanel->SetMouseInputEnabled(false);
    UIResources::setImageFromSubTex(imagePanel, TextureAtlas::getTexture("icon.x.white", ""), false, false);
    imagePanel->SizeToContents();
}

// The button is square, whatever the shape of the cross. SetSize has to come first, since the
// padded bounds that size the image follow from the button's own size.
void CloseButton::setWidthKeepAspect(int w) {
    SetSize(w, w);
    imagePanel->SetSize(UIResources::getPaddedBounds(this).w, UIResources::getPaddedBounds(this).h);
}

void CloseButton::setHeightKeepAspect(int h) { setWidthKeepAspect(h); }

void CloseButton::Layout(Gwen::Skin::Base* guiSkin) {
    SkinnedButton::Layout(guiSkin);
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    // Only centres the image and leaves its size alone: a cross 20 wide in a padded area 30 wide
    // starting at 5 is placed at x = 10. A plain SetSize on the button therefore does not scale
    // the cross.
    imagePanel->SetPos(p.x + (p.w - imagePanel->Width()) / 2, p.y + (p.h - imagePanel->Height()) / 2);
}

void CloseButton::RenderUnder(Gwen::Skin::Base*) {
    // The state is read afresh on each render and added to the red button's base index, so this
    // button needs no updateImage. The skin is held as a plain pointer, so it must outlive the
    // button.
    skin->drawFrame(GetRenderBounds(), ButtonRed + MenuSkin::stateIndex(IsDisabled(), IsDepressed(), IsHovered()),
                    MenuSkin::white());
}

// ArrowButton

ArrowButton::ArrowButton(bool right, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name), imagePanel(nullptr) {
    const std::string base = right ? "button.character.arrowRight." : "button.character.arrowLeft.";
    normalImage = imageButtonSizingImage(base + "normal");
    hoverImage = TextureAtlas::getTexture(base + "hover", "");
    downImage = TextureAtlas::getTexture(base + "down", "");
    imagePanel = new Gwen::Controls::ImagePanel(this, "");
    imagePanel->SetMouseInputEnabled(false);
    // Docking makes the panel follow the button's size, which is why this class has no Layout of
    // its own.
    imagePanel->SetDock(Gwen::Pos::Fill);
    SetSize(normalImage->width, normalImage->height);
    toggleEvent.AddControl(this, &ArrowButton::onToggled);
    updateImage();
}

// There is no disabled image for arrows: a disabled arrow disappears while the button keeps its
// place and size.
void ArrowButton::updateImage() {
    if (IsDisabled()) {
        imagePanel->Hide();
        return;
    }
    const eng::Handle<eng::SubTex>& chosen = IsDepressed() ? downImage : IsHovered() ? hoverImage : normalImage;
    showImageButtonState(imagePanel, shownImage, chosen);
    // Needed apart from the call above, which returns early when the image is unchanged. An arrow
    // enabled again in the same state as before would otherwise stay hidden.
    if (imagePanel->IsHidden()) imagePanel->Show();
}

void ArrowButton::setWidthKeepAspect(int w) { SetSize(w, imageButtonHeightForWidth(*normalImage, w)); }

void ArrowButton::setHeightKeepAspect(int h) { SetSize(imageButtonWidthForHeight(*normalImage, h), h); }

void ArrowButton::playHoverSound(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateImage();
}

void ArrowButton::onHoverLeave(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateImage();
}

void ArrowButton::OnPress() {
    SkinnedButton::OnPress();
    updateImage();
}

void ArrowButton::OnMouseClickLeft(int x, int y, bool down) {
    SkinnedButton::OnMouseClickLeft(x, y, down);
    updateImage();
}

// Touch input arrives by its own handler, so it needs its own refresh after the base class has
// dealt with it.
void ArrowButton::OnTouch(unsigned int touchId, int x, int y, bool down) {
    SkinnedButton::OnTouch(touchId, x, y, down);
    updateImage();
}

void ArrowButton::SetDisabled(bool disabled) {
    SkinnedButton::SetDisabled(disabled);
    updateImage();
}

void ArrowButton::onToggled(Gwen::Controls::Base*) { updateImage(); }

// PictureButton

PictureButton::PictureButton(Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name),
      overlay(nullptr),
      normalColor(0, 0, 0, 0),
      downColor(0, 0, 0, 0),
      hoverColor(0, 0, 0, 0) {
    normalFrame = imageButtonSizingImage("button.relic.normal");
    hoverFrame = TextureAtlas::getTexture("button.relic.hover", "");
    downFrame = TextureAtlas::getTexture("button.relic.down", "");
    disableFrame = TextureAtlas::getTexture("button.relic.disable", "");
    background = new Gwen::Controls::Rectangle(this, "");
    background->SetMouseInputEnabled(false);
    background->SetColor(Gwen::Color(0, 0, 0, 255));
    // A child of the background and not of the button, so its position is relative to the area
    // inside the frame and it moves along with it.
    picture = new TexturedRect(background, "");
    picture->SetMouseInputEnabled(false);
    // Pictures are scaled to cover the background: sampled smoothly.
    picture->minFilter = eng::MinificationFilter::BilinearNoMipMaps;
    picture->magFilter = eng::MagnificationFilter::Bilinear;
    framePanel = new Gwen::Controls::ImagePanel(this, "");
    framePanel->SetMouseInputEnabled(false);
    selectionMark = new Gwen::Controls::ImagePanel(this, "");
    selectionMark->SetMouseInputEnabled(false);
    UIResources::setImageFromSubTex(selectionMark, TextureAtlas::getTexture("button.relic.selected", ""), false, false);
    selectionMark->Hide();
    SetSize(normalFrame->width, normalFrame->height);
    toggleEvent.AddControl(this, &PictureButton::onToggled);
    updateImage();
}

void PictureButton::setPicture(const std::string& name) {
    pictureName = name;
    if (!name.empty()) {
        picture->setTexture(TextureAtlas::getTexture(name, ""));
        picture->Show();
    } else {
        picture->Hide();
    }
    // The picture's aspect decides its size.
    Invalidate();
    updateImage();
}

// Creates the overlay panel on demand. While one exists, another non-empty name has no effect; to
// change the image, pass an empty name first and then the new one.
void PictureButton::setOverlay(const std::string& name) {
    if (!name.empty()) {
        if (!overlay) {
            overlayName = name;
            overlay = new Gwen::Controls::ImagePanel(this, "");
            overlay->SetMouseInputEnabled(false);
            // Shown by the next layout, once it has its place.
            overlay->Hide();
            UIResources::setImageFromSubTex(overlay, TextureAtlas::getTexture(name, ""), false, false);
            Invalidate();
        }
    } else if (overlay) {
        overlayName.clear();
        overlay->Hide();
        // Gwen deletes the control later, so this can run during event handling. Until then it is
        // still a child, hence the Hide, and the pointer is cleared at once so that Layout and
        // updateImage no longer touch it.
        overlay->DelayedDelete();
        overlay = nullptr;
    }
    updateImage();
}

// Only stores the colours, and the background takes them on at the next updateImage. Note the
// parameter order: normal, down, hover.
void PictureButton::setBackgroundColors(const Gwen::Color& normal, const Gwen::Color& down, const Gwen::Color& hover) {
    normalColor = normal;
    downColor = down;
    hoverColor = hover;
}

// Chooses frame and background colour by state, with disabled before pressed before hovered. A
// disabled button changes its frame but keeps the normal background colour.
void PictureButton::updateImage() {
    const eng::Handle<eng::SubTex>* frame = &normalFrame;
    const Gwen::Color* colour = &normalColor;
    if (IsDisabled()) {
        frame = &disableFrame;
    } else if (IsDepressed()) {
        frame = &downFrame;
        colour = &downColor;
    } else if (IsHovered()) {
        frame = &hoverFrame;
        colour = &hoverColor;
    }
    showImageButtonState(framePanel, currentFrame, *frame);
    // The mark depends on the toggle state alone, so a disabled or hovered button still shows that
    // it is selected.
    selectionMark->SetHidden(!GetToggleState());
    background->SetColor(*colour);
    picture->SendToBack();
    // Each call puts its control on top of those before it, so the order fixes the stack: overlay,
    // then frame, then selection mark uppermost. A new overlay would otherwise lie above the
    // frame, having been added last.
    if (overlay) overlay->BringToFront();
    framePanel->BringToFront();
    selectionMark->BringToFront();
}

// Always square, unlike the other image buttons: the frame is stretched and its own aspect is
// ignored.
void PictureButton::setWidthKeepAspect(int w) { SetSize(w, w); }

void PictureButton::setHeightKeepAspect(int h) { SetSize(h, h); }

void PictureButton::playHoverSound(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateImage();
}

void PictureButton::onHoverLeave(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateImage();
}

void PictureButton::OnPress() {
    SkinnedButton::OnPress();
    updateImage();
}

void PictureButton::OnMouseClickLeft(int x, int y, bool down) {
    SkinnedButton::OnMouseClickLeft(x, y, down);
    updateImage();
}

void PictureButton::OnTouch(unsigned int touchId, int x, int y, bool down) {
    SkinnedButton::OnTouch(touchId, x, y, down);
    updateImage();
}

void PictureButton::SetDisabled(bool disabled) {
    SkinnedButton::SetDisabled(disabled);
    updateImage();
}

void PictureButton::onToggled(Gwen::Controls::Base*) { updateImage(); }

void PictureButton::Layout(Gwen::Skin::Base* skin) {
    SkinnedButton::Layout(skin);
    const Gwen::Rect& r = GetRenderBounds();
    // Must be set before the border is worked out below, which reads the panel's width.
    framePanel->SetBounds(r);
    selectionMark->SetBounds(r);
    // The frame's four-pixel border at the size it is drawn.
    const int k = currentFrame && currentFrame->width > 0
                      ? static_cast<int>(static_cast<float>(framePanel->Width()) /
                                         static_cast<float>(currentFrame->width) * 4.0f)
                      : 0;
    // A frame image 64 wide drawn at 128 gives k = 8, so a 128 x 128 button has a background of
    // 112 x 112. The factor comes from the width alone and is used for the top and bottom too.
    background->SetBounds(r.x + k, r.y + k, r.w - 2 * k, r.h - 2 * k);
    const int c = background->Width();
    const int d = background->Height();

    const eng::Handle<eng::SubTex>& image = picture->getTexture();
    Gwen::Point size(c, d);
    if (image && image->height > 0)
        size = pictureCoverSize(static_cast<float>(image->width) / static_cast<float>(image->height), c, d);
    // Centres the picture. When it is larger than the background the offset is negative: 200 wide
    // over 100 starts at -50, leaving the same amount over on both sides.
    picture->SetBounds((c - size.x) / 2, (d - size.y) / 2, size.x, size.y);

    if (overlay) {
        // The overlay's atlas handle is not kept, so its aspect is taken from the panel. An image
        // without height falls back to the background's size and avoids a division by zero.
        const Gwen::Point region = overlay->GetImageSize();
        Gwen::Point overlaySize(c, d);
        if (region.y > 0)
            overlaySize = pictureCoverSize(static_cast<float>(region.x) / static_cast<float>(region.y), c, d);
        overlay->SetBounds((c - overlaySize.x) / 2, (d - overlaySize.y) / 2, overlaySize.x, overlaySize.y);
        if (overlay->IsHidden()) overlay->Show();
    }
}

// Fits the button to the frame's image plus padding, but never below the minimum size: a frame 64
// wide with 4 on each side gives 72, or 80 if the minimum is 80. The next Layout stretches frame
// and mark over the whole button again.
void PictureButton::SizeToContents() {
    framePanel->SizeToContents();
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    const Gwen::Point minimum = GetMinimumSize();
    SetSize(std::max(framePanel->Width() + p.left + p.right, minimum.x),
            std::max(framePanel->Height() + p.top + p.bottom, minimum.y));
    selectionMark->SetSize(framePanel->Width(), framePanel->Height());
}

} // namespace GameClient
