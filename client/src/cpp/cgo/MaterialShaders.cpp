/*
 * Turns "precompile.xml" into work items for a loader bucket: each shader item finds one variant
 * and stores it in a table by id, and each program item takes two ids from that table, links the
 * pair and draws a quad with it. Nothing is compiled while the file is read; the items do their
 * work when the bucket calls build. The shader sources must be loaded by then, as
 * findShaderVariant takes them from MaterialTypes. The table and the quad are shared by the items
 * and outlive them.
 */
#include "cgo/MaterialShaders.h"

#include "cgo/MaterialCGO.h"
#include "cgo/MaterialShader.h"
#include "cgo/MaterialTypes.h"
#include "client/GameWindow.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"

#include <eng/Buffer>
#include <eng/Camera>
#include <eng/CanvasRenderer>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Quad>
#include <eng/ResourceSource>
#include <eng/Technique>
#include <eng/XmlText>

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace GameClient {

namespace {

eng::Logger& materialShadersLogger = materialLogger();

// The names a "shader" element may give; the depth sources are not among them.
const char* const PRECOMPILE_SOURCES[] = {"scene.object.vert",     "scene.object.frag", "particle.vert",
                                          "particle.frag",         "tripper.vert",      "tripper.frag",
                                          "entity.colorpick.vert", "entity.colorpick.frag"};

// The one place that can change the table; callers outside get it const through
// precompiledShaders.
std::map<int32_t, PrecompiledShader>& table() {
    static std::map<int32_t, PrecompiledShader> shaders;
    return shaders;
}

// Null until precompileShaders makes the quad; a program item that finds it null links its pair
// but draws nothing.
eng::Handle<eng::Quad>& precompileQuad() {
    static eng::Handle<eng::Quad> quad;
    return quad;
}

// Keeps its own copies of the name and the defines, because the parsed document they come from
// ends with precompileShaders.
class MaterialShaderI : public MaterialShader {
public:
    MaterialShaderI(int32_t id, const std::string& name, const std::vector<std::string>& defines)
        : id(id), name(name), defines(defines) {}

    void build() override {
        eng::Handle<eng::ShaderSource> source;
        eng::ShaderInstance* instance = findShaderVariant(name, defines, source);
        // A variant that was not found leaves no entry, so a program that names this id later is
        // skipped with the "missing shader pair" warning. The source and defines are stored too,
        // because the program item needs them to build a material.
        if (instance) table().insert(std::make_pair(id, PrecompiledShader{instance, source, defines}));
    }

    const int32_t id;
    const std::string name;
    const std::vector<std::string> defines;
};

// Holds ids rather than variants, because the table is still being filled when the item is made;
// the lookup waits for build.
class MaterialShaderProgramI : public MaterialShader {
public:
    MaterialShaderProgramI(GameWindow* window, int32_t fragmentId, int32_t vertexId)
        : window(window), fragmentId(fragmentId), vertexId(vertexId) {}

    void build() override {
        std::map<int32_t, PrecompiledShader>::const_iterator vertex = table().find(vertexId);
        std::map<int32_t, PrecompiledShader>::const_iterator fragment = table().find(fragmentId);
        if (vertex == table().end() || fragment == table().end()) {
            ENG_LOG_WARN(materialShadersLogger, "%d,%d: missing shader pair", fragmentId, vertexId);
            return;
        }
        // The result is not needed here. The call stands before the checks for the quad and
        // canvas, so the pair is linked even when nothing can be drawn.
        eng::ShaderManager::getProgram(vertex->second.instance, fragment->second.instance);

        // A material of the pair with the listed defines on, drawn once so that the driver has
        // done all of its work before a level needs the program.
        eng::Handle<eng::MaterialType> type(new eng::MaterialType);
        eng::Handle<eng::TechniqueType> technique(new eng::TechniqueType(MaterialNames::DEFAULT_TECHNIQUE));
        technique->vertexSource = vertex->second.source;
        technique->fragmentSource = fragment->second.source;
        for (const std::string& define : vertex->second.defines)
            type->defineType->addDefine(eng::Handle<eng::MaterialDefineName>(new eng::MaterialDefineName(define)), true);
        for (const std::string& define : fragment->second.defines)
            type->defineType->addDefine(eng::Handle<eng::MaterialDefineName>(new eng::MaterialDefineName(define)), true);
        type->techniques.push_back(technique);
        // Comes after the technique and the defines are in place, since the define positions
        // depend on the technique's sources.
        type->updateDefines();
        eng::Handle<eng::Material> material(new eng::Material(type));
        material->setTechnique(MaterialNames::DEFAULT_TECHNIQUE);

        eng::Handle<eng::Quad>& quad = precompileQuad();
        eng::CanvasRenderer* canvas = window ? window->getCanvasRenderer().get() : nullptr;
        if (!quad || !canvas || !canvas->renderer || !canvas->context) return;
        // The preload can get here before the first frame has made any camera current.
        if (!eng::Camera::getCurrentCamera()) {
            // With neither a current camera nor one on the canvas the draw is left out, and the
            // program is only linked.
            if (!canvas->camera) return;
            canvas->camera->apply(*canvas->renderer);
        }
        quad->setMaterial(material, true);
        quad->updateModelBound();
        quad->render(*canvas->renderer);
        // The quad lives on after this call, so the temporary material is taken off it again;
        // otherwise the quad would hold on to it until the next program.
        quad->setMaterial(eng::Handle<eng::Material>(), true);
    }

    // Not owned and may be null. When set, the window must still exist when build runs.
    GameWindow* const window;
    const int32_t fragmentId;
    const int32_t vertexId;
};

// "%d" of an attribute, as sscanf reads it; false when the attribute is missing or no number.
bool intAttribute(const TiXmlElement& element, const char* name, int32_t& out) {
    // Reads into a local first, so that out keeps its old value when this returns false.
    int value = 0;
    if (element.QueryIntAttribute(name, &value) != TIXML_SUCCESS) return false;
    out = value;
    return true;
}

} // namespace

const std::map<int32_t, PrecompiledShader>& precompiledShaders() { return table(); }

void clearPrecompiledShaders() { table().clear(); }

// Callers must test the returned variant and not source: for an undeclared define the result is
// null while source is already set.
eng::ShaderInstance* findShaderVariant(const std::string& name, const std::vector<std::string>& defines,
                                       eng::Handle<eng::ShaderSource>& source) {
    source = eng::Handle<eng::ShaderSource>();
    const char* const* end = PRECOMPILE_SOURCES + sizeof(PRECOMPILE_SOURCES) / sizeof(PRECOMPILE_SOURCES[0]);
    // Compares the text, not the pointers. This check is what keeps the depth sources out, as
    // MaterialTypes::source would find them.
    if (std::find_if(PRECOMPILE_SOURCES, end, [&](const char* known) { return name == known; }) == end) return nullptr;
    source = MaterialTypes::source(name);
    if (!source) return nullptr;
    uint32_t mask = 0;
    for (const std::string& define : defines) {
        const std::vector<std::string>& declared = source->defineNames;
        const std::vector<std::string>::const_iterator it = std::find(declared.begin(), declared.end(), define);
        if (it == declared.end()) {
            ENG_LOG_WARN(materialShadersLogger, "%s: not in defines", define);
            return nullptr;
        }
        // A define's bit is its position in the source's own list, whatever order the caller
        // gives. With A, B and C declared, asking for C and A gives 4 | 1 = 5. The remainder keeps
        // the shift below 32, where it is defined for a 32-bit value.
        mask |= 1u << (static_cast<uint32_t>(it - declared.begin()) % 32u);
    }
    return source->getInstance(mask);
}

void MaterialCGO::precompileShaders(ResourceLoaderBucket* bucket) {
    eng::Handle<eng::ResourceSource> resource = ResourceLocation::Shader.open("precompile.xml");
    if (!resource) return;
    // Made before any item is queued, so each program item finds it. Another call replaces the
    // quad.
    precompileQuad() = new eng::Quad("", 0.0f, 0.0f, static_cast<eng::QuadOrientation>(0), false);

    // Read as single bytes (the file's names are ASCII).
    eng::ByteBufferHandle bytes = resource->readAll(false);
    const std::string text = eng::xmlParserText(bytes ? reinterpret_cast<const char*>(bytes->data()) : nullptr,
                                                bytes ? bytes->limit() : 0);
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error()) {
        ENG_LOG_WARN(materialShadersLogger, "%s: Parsing the meta data failed", resource);
        return;
    }
    const TiXmlElement* root = document.FirstChildElement("precompile");
    if (!root) return;

    // Every shader before any program, so that a program listed first still finds its pair.
    for (const TiXmlElement* element = root->FirstChildElement("shader"); element;
         element = element->NextSiblingElement("shader")) {
        int32_t id = 0;
        if (!intAttribute(*element, "id", id)) {
            ENG_LOG_WARN(materialShadersLogger, "precompile shader without an id skipped");
            continue;
        }
        const char* name = element->Attribute("name");
        std::vector<std::string> defines;
        // Any child element counts as a define, whatever its tag; one without a "name" attribute
        // is passed over.
        for (const TiXmlElement* define = element->FirstChildElement(); define; define = define->NextSiblingElement()) {
            if (const char* defineName = define->Attribute("name")) defines.push_back(defineName);
        }
        bucket->addMaterialShaderInitializer(new MaterialShaderI(id, name ? name : "", defines));
    }
    // Without a manager the window is null, and the program items then link without drawing.
    GameWindow* window = bucket->getManager() ? bucket->getManager()->getWindow() : nullptr;
    for (const TiXmlElement* element = root->FirstChildElement("program"); element;
         element = element->NextSiblingElement("program")) {
        int32_t vertex = 0;
        int32_t fragment = 0;
        if (!intAttribute(*element, "vertex", vertex) || !intAttribute(*element, "fragment", fragment)) {
            ENG_LOG_WARN(materialShadersLogger, "precompile program without a vertex or fragment id skipped");
            continue;
        }
        // The constructor takes the fragment id first. Both ids are plain integers, so the
        // compiler would not notice a swap.
        bucket->addMaterialShaderInitializer(new MaterialShaderProgramI(window, fragment, vertex));
    }
}

} // namespace GameClient
