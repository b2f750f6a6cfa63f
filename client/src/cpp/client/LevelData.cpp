/*
 * Reads a level's XML into a tree of scene builders under one grid builder, and later loads and
 * builds that tree. The constructor does all the parsing: readElements passes known elements to
 * their readers, which give back a builder, or an empty handle for an element that is skipped.
 * addToCurrentGroup hangs the result on the last tile read or, before the first tile, on the grid
 * itself. Along the way resolveCgoName collects the definitions that overrides derive, and
 * loadResources registers them before it loads the grid. If the read fails, the grid builder is
 * destroyed and the constructor throws.
 */
#include "client/LevelData.h"

#include "client/ClientConstants.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/PropLevelBuilder.h"
#include "scene/builder/SceneObjectBuilder.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/LevelScene.h"

#include <eng/Buffer>
#include <eng/Clock>
#include <eng/Format>
#include <eng/Logger>
#include <eng/XmlDepth>
#include <eng/XmlText>

#include <IceUtil/StringUtil.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace GameClient {

namespace {

eng::Logger levelDataLogger(LoggerNames::LevelData, __FILE__);

// Elements nested deeper than this are refused before the document is parsed: the XML parser, and
// the walk over tiles and their members, descend recursively.
const int kMaxLevelXmlDepth = 128;

bool levelElementNamed(const TiXmlElement* element, const char* name) { return std::strcmp(element->Value(), name) == 0; }

// A double narrowed to a float; out of the float's range it becomes the infinity of its sign
// rather than an undefined conversion.
float levelNarrowToFloat(double value) {
    // Not-a-number fails both comparisons and passes through the cast unchanged, so callers that
    // need a finite value must check for it themselves, as readTile does through tileCellOf.
    if (value > static_cast<double>(FLT_MAX)) return HUGE_VALF;
    if (value < -static_cast<double>(FLT_MAX)) return -HUGE_VALF;
    return static_cast<float>(value);
}

// The attribute read with "%lf"; missing or not starting with a number leaves `value` alone.
void levelReadFloatAttribute(const TiXmlElement* element, const char* name, float& value) {
    const char* text = element->Attribute(name);
    double parsed = 0.0;
    // Only the start of the text has to be a number: "12abc" reads as 12. Parsing into a local
    // double is what leaves the caller's default in place when nothing was read.
    if (text && std::sscanf(text, "%lf", &parsed) == 1) value = levelNarrowToFloat(parsed);
}

// A decimal integer; a value outside 32 bits is clamped. False when the text does not start with
// one.
bool levelReadIntText(const char* text, int32_t& value) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text) return false;
    // strtoll itself stops at the limits of long long when the text is larger still, so even a
    // number of thirty digits arrives here as a large value and is clamped to INT32_MAX or
    // INT32_MIN.
    if (parsed > INT32_MAX) {
        value = INT32_MAX;
    } else if (parsed < INT32_MIN) {
        value = INT32_MIN;
    } else {
        value = static_cast<int32_t>(parsed);
    }
    return true;
}

// TinyXML's boolean reading: "true", "yes" and "1" true, "false", "no" and "0" false, in any case;
// anything else leaves `value` alone.
void levelReadBoolAttribute(const TiXmlElement* element, const char* name, bool& value) {
    const char* text = element->Attribute(name);
    if (!text) return;
    std::string lower(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true" || lower == "yes" || lower == "1") {
        value = true;
    } else if (lower == "false" || lower == "no" || lower == "0") {
        value = false;
    }
}

std::string levelAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element->Attribute(name);
    return text ? std::string(text) : std::string();
}

// Gives 0 for a piece that does not start with a number, so an empty entry in a projection matrix
// becomes a zero element rather than an error.
double levelLeadingNumber(const std::string& piece) {
    double value = 0.0;
    if (std::sscanf(piece.c_str(), "%lf", &value) != 1) return 0.0;
    return value;
}

} // namespace

// Looks at the first child only: "<a>foo<b/>bar</a>" gives "foo", and an element whose first child
// is another element or a comment gives an empty string. Callers therefore cannot tell missing
// text from empty text.
std::string getNodeText(const TiXmlElement* element) {
    const TiXmlNode* first = element->FirstChild();
    if (first && first->ToText()) return first->Value();
    return std::string();
}

// Drops only the four listed extensions, compared with case: "brick.dds" becomes "brick", while
// "brick.DDS", "brick.v2" and "brick." come back whole. Only the part after the last dot counts,
// so "wall.a.png" becomes "wall.a".
std::string stripTextureExtension(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return name;
    const std::string extension = name.substr(dot + 1);
    if (extension == "pvr" || extension == "dds" || extension == "png" || extension == "gnf") return name.substr(0, dot);
    return name;
}

// Keeps empty pieces, so the count is one more than the number of commas: "1,,2" gives "1", "" and
// "2", and an empty text gives one empty piece. readTile relies on this when it checks for 16
// pieces.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

LevelData::LevelData(bool reloading, ResourceManager* resourceManager,
                     const eng::Handle<eng::ResourceSource>& levelResource, const std::string& lod)
    : gridBuilder(new GridBuilder(resourceManager)), resourceManager(resourceManager), reloading(reloading),
      munged(false), tileSize(28.0f), lod(lod) {
    const IceUtil::Time start = eng::monotonicClock()->now();
    const eng::ByteBufferHandle bytes = levelResource->readAll(true);
    // The parser reads a C string: the bytes up to the first zero byte.
    const char* text = reinterpret_cast<const char*>(bytes->data());
    const std::size_t length = std::strlen(text);
    TiXmlDocument document;
    // A document nested too deeply is not parsed at all. It then has no root element and fails in
    // the check below, in the same way as a text that is empty or malformed.
    if (eng::xmlElementDepth(text, text + length, kMaxLevelXmlDepth) <= kMaxLevelXmlDepth) {
        document.Parse(eng::xmlParserText(text, length).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    }
    const TiXmlElement* root = document.FirstChildElement();
    if (length == 0 || document.Error() || !root) {
        // The destructor does not run for an object whose constructor throws, so the grid builder
        // has to be destroyed here, and again in the handler further down.
        gridBuilder->destroy();
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("couldn't load level `%s'", levelResource));
    }
    ENG_LOG_DEBUG(levelDataLogger, "LevelData: %.2fs to parse level XML",
                  (eng::monotonicClock()->now() - start).toSecondsDouble());

    try {
        // The size and window must reach the grid builder before readElements runs, because
        // readTile computes each cell from them. A level without the attribute is still read, with
        // the grid builder's own values.
        if (root->Attribute("tileSize")) {
            munged = true;
            // A tile size that does not read as a number keeps the grid's own 28.
            levelReadFloatAttribute(root, "tileSize", tileSize);
            gridBuilder->tileSize = tileSize;
            // A size of 28 gives a window of 3 and a size of 10 gives 7; exactly 20 also gives 7,
            // since the comparison is strict.
            gridBuilder->tileWindow = tileSize > 20.0f ? 3 : 7;
        } else {
            ENG_LOG_ERROR(levelDataLogger, "loading unmunged level\n");
        }
        readElements(root);
    } catch (...) {
        // Nothing of a partly read level stays: the tiles let go of what they hold.
        gridBuilder->destroy();
        throw;
    }
}

LevelData::~LevelData() {
    if (gridBuilder) gridBuilder->destroy();
}

// Registers the derived definitions before the grid loads, because builders made for scripted
// elements refer to them by name. A definition that cannot be added is logged and the loop goes
// on, so one bad override does not stop the level from loading.
void LevelData::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    for (const CgoDefinition& definition : cgoDefinitions) {
        if (!resourceManager->addCGO(bucket, definition.name, definition.text)) {
            ENG_LOG_WARN(levelDataLogger, "Unable to add CGO '%s'", definition.text);
        }
    }
    gridBuilder->load(bucket);
}

void LevelData::buildScene(const eng::Handle<LevelScene>& levelScene) {
    gridBuilder->build(levelScene, TileBuilderPtr());
}

// Accepts the empty handle that the readers return for a skipped element, so readElements can pass
// on their results unchecked. currentTile is never cleared here, which means the grid takes a
// builder directly only until the first tile has been read.
void LevelData::addToCurrentGroup(const eng::Handle<AbstractSceneNodeBuilder>& builder) {
    if (!builder) return;
    if (currentTile) {
        currentTile->addChild(builder);
    } else {
        gridBuilder->addChild(builder);
    }
}

// Serves both the root and a tile's members, which are read recursively through readTile. Document
// order matters, since a tile changes where the models and props after it are attached. Elements
// with other names are passed over silently.
void LevelData::readElements(const TiXmlElement* parent) {
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (levelElementNamed(e, "tile")) {
            const eng::Handle<AbstractSceneNodeBuilder> tile = readTile(e);
            // The tile joins the grid only after its members have been read, so a tile nested in
            // the members is added before the one around it.
            if (tile) gridBuilder->addTile(eng::dynamicHandleCast<TileBuilder>(tile));
        } else if (levelElementNamed(e, "model")) {
            addToCurrentGroup(readModel(e));
        } else if (levelElementNamed(e, "propMunge")) {
            addToCurrentGroup(readPropMunge(e));
        } else if (levelElementNamed(e, "prop")) {
            addToCurrentGroup(readProp(e));
        } else if (levelElementNamed(e, "prefab")) {
            // Logged and skipped; the rest of the level is still read.
            ENG_LOG_ERROR(levelDataLogger, "Level format invalid: Unable to build prefabs");
        } else if (levelElementNamed(e, "staticFx")) {
            const StaticFXBuilderPtr fx = readStaticFx(e, false);
            // Effects go to the grid builder itself, even when the element stands among a tile's
            // members.
            if (fx) gridBuilder->addStaticFX(fx);
        } else if (levelElementNamed(e, "levelFx")) {
            readLevelFx(e);
        } else if (levelElementNamed(e, "monster")) {
            readMonster(e);
        }
    }
}

// Reads the tile's position and projections first, makes the builder from them, and only then
// reads the members, which need the builder as their parent. A tile without an id is dropped
// together with its members, and currentTile stays what it was.
eng::Handle<AbstractSceneNodeBuilder> LevelData::readTile(const TiXmlElement* tile) {
    const char* id = tile->Attribute("id");
    if (!id) {
        ENG_LOG_WARN(levelDataLogger, "tile without an id attribute: skipped");
        return eng::Handle<AbstractSceneNodeBuilder>();
    }
    // This cell stays in use when the tile has no "spatial" child with a finite position. With
    // several such children, the last finite one wins.
    TileKey cell(-10000.0f, -10000.0f);
    ProjectionMap projections;
    for (const TiXmlElement* child = tile->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (levelElementNamed(child, "spatial")) {
            const eng::EngTransform spatial = readSpatial(child);
            TileKey key;
            if (tileCellOf(spatial.translation, gridBuilder->tileSize, gridBuilder->tileWindow, key)) {
                cell = key;
            } else {
                // A cell that is not finite would break the order of the grid's tile map.
                ENG_LOG_WARN(levelDataLogger, "tile `%s' is not at a finite position", id);
            }
        } else if (levelElementNamed(child, "projection")) {
            const std::string projectionId = levelAttribute(child, "id");
            const std::string projMatrix = levelAttribute(child, "projMatrix");
            const AtlasInfoPtr atlas(new AtlasInfo());
            // Without the attribute the matrix keeps the value that AtlasInfo starts with.
            if (!projMatrix.empty()) {
                const std::vector<std::string> pieces = splitAtCommas(projMatrix);
                if (pieces.size() != 16) {
                    // Unlike a missing id, this gives up the whole level: the exception passes
                    // through readElements to the constructor, which destroys the grid builder and
                    // throws it on.
                    throw BuilderFailure(__FILE__, __LINE__,
                                         "Projection matrix found with malformed rotation specification.  Resave level.");
                }
                // The pieces list the matrix row by row; the matrix is stored column by column.
                for (int row = 0; row < 4; ++row) {
                    for (int column = 0; column < 4; ++column) {
                        // Piece 7, for example, is row 1 and column 3, and lands in matrix[3][1].
                        atlas->matrix[column][row] = levelNarrowToFloat(levelLeadingNumber(pieces[row * 4 + column]));
                    }
                }
            }
            levelReadFloatAttribute(child, "diffU", atlas->diffU);
            levelReadFloatAttribute(child, "diffV", atlas->diffV);
            levelReadFloatAttribute(child, "offsetU", atlas->offsetU);
            levelReadFloatAttribute(child, "offsetV", atlas->offsetV);
            // The id becomes part of the key: id "2" is stored as "TileProjection2", next to the
            // texture name without its extension and the atlas values.
            projections.insert(std::make_pair("TileProjection" + projectionId,
                                              std::make_pair(stripTextureExtension(getNodeText(child)), atlas)));
        }
    }
    // Must be set before the members are read, since addToCurrentGroup attaches them to it. The
    // second handle keeps this tile at hand, because a tile among the members replaces
    // currentTile.
    currentTile = new TileBuilder(resourceManager, id, cell, projections);
    const TileBuilderPtr made = currentTile;
    if (const TiXmlElement* members = tile->FirstChildElement("members")) readElements(members);
    // A tile read inside the members is not the one the walk returns; the elements after this one
    // still go to the last tile read.
    return made;
}

// Starts from the default transform and replaces only the parts that have a child element. Inside
// such an element a missing component is 0 for a translation and 1 for a scale, so a scale with
// only x="2" becomes (2, 1, 1). If a part is repeated, the last one counts.
eng::EngTransform LevelData::readSpatial(const TiXmlElement* spatial) const {
    eng::EngTransform transform;
    for (const TiXmlElement* child = spatial->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (levelElementNamed(child, "translation")) {
            glm::vec3 t(0.0f);
            levelReadFloatAttribute(child, "x", t.x);
            levelReadFloatAttribute(child, "y", t.y);
            levelReadFloatAttribute(child, "z", t.z);
            transform.translation = t;
        } else if (levelElementNamed(child, "scale")) {
            glm::vec3 s(1.0f);
            levelReadFloatAttribute(child, "x", s.x);
            levelReadFloatAttribute(child, "y", s.y);
            levelReadFloatAttribute(child, "z", s.z);
            transform.scale = s;
        } else if (levelElementNamed(child, "rotation")) {
            // The presence of "x" alone picks the quaternion form; a rotation without it is read
            // as a matrix, even if it has "y", "z" or "w".
            if (child->Attribute("x")) {
                float x = 0.0f;
                float y = 0.0f;
                float z = 0.0f;
                float w = 1.0f;
                levelReadFloatAttribute(child, "x", x);
                levelReadFloatAttribute(child, "y", y);
                levelReadFloatAttribute(child, "z", z);
                levelReadFloatAttribute(child, "w", w);
                // glm's constructor takes w first, unlike the order of the attributes. The
                // quaternion is stored as read, without being normalised.
                transform.rotation = glm::quat(w, x, y, z);
            } else {
                // Nine attributes "r<a>c<b>": element b of column a; a missing one keeps the
                // identity's value.
                glm::mat3 m(1.0f);
                for (int a = 0; a < 3; ++a) {
                    for (int b = 0; b < 3; ++b) {
                        // With a = 2 and b = 1 this spells "r2c1", ended by the zero byte that the
                        // attribute lookup needs.
                        const char name[] = {'r', static_cast<char>('0' + a), 'c', static_cast<char>('0' + b), 0};
                        levelReadFloatAttribute(child, name, m[a][b]);
                    }
                }
                transform.rotation = glm::quat_cast(m);
            }
        }
    }
    return transform;
}

// Finds the definition name a scripted element should use. A plain goId is used directly. With
// overrides a new definition is derived and named after the element: id "lamp_7", goId "lamp" and
// the text "size=2" give { parent="lamp", parameters={ size=2 } } under the name "lamp_7". Without
// a goId the entityId is used, and without either the name is empty.
std::string LevelData::resolveCgoName(const std::string& elementId, const TiXmlElement* script) {
    if (const char* goId = script->Attribute("goId")) {
        const TiXmlElement* overrides = script->FirstChildElement("cgoOverrides");
        if (!overrides) return goId;
        // When reloading, the text is not collected again, but the element's own id is still
        // returned, so the name must already be known from elsewhere.
        if (!reloading) {
            const std::string text = std::string("{ parent=\"") + goId + "\", parameters={ " + getNodeText(overrides) + " } }";
            cgoDefinitions.push_back(CgoDefinition{elementId, text});
        }
        return elementId;
    }
    if (const char* entityId = script->Attribute("entityId")) return entityId;
    ENG_LOG_WARN(levelDataLogger, "CGO with missing goId attribute");
    return std::string();
}

// Reads a model that names its definition with goId or carries it in goConfig; a model with
// neither goes to readNavigableModel, which writes the definition itself. An empty handle means
// that the id is missing or the level of detail does not match.
eng::Handle<AbstractSceneNodeBuilder> LevelData::readModel(const TiXmlElement* model) {
    const char* goId = model->Attribute("goId");
    const TiXmlElement* goConfig = model->FirstChildElement("goConfig");
    if (!goId && !goConfig) return readNavigableModel(model);

    const char* id = model->Attribute("id");
    if (!id) {
        ENG_LOG_WARN(levelDataLogger, "static model with missing ID attribute");
        return eng::Handle<AbstractSceneNodeBuilder>();
    }
    // Runs before the script is looked at, so a model that is filtered out adds no derived
    // definition. With lod "low", a list of "high,medium" drops the model and "low,medium" keeps
    // it. An empty lod member turns the filter off.
    if (!lod.empty()) {
        if (const TiXmlElement* lodElement = model->FirstChildElement("lod")) {
            std::vector<std::string> pieces;
            // A split that fails (an unmatched quote) and an empty list let the model through.
            if (IceUtilInternal::splitString(getNodeText(lodElement), ",", pieces) && !pieces.empty()) {
                bool listed = false;
                for (const std::string& piece : pieces) listed = listed || piece == lod;
                if (!listed) return eng::Handle<AbstractSceneNodeBuilder>();
            }
        }
    }
    StaticModelBuilderPtr builder;
    if (const TiXmlElement* script = model->FirstChildElement("script")) {
        builder = new SceneObjectBuilder(resourceManager, id, resolveCgoName(id, script));
    } else {
        builder = new StaticModelBuilder(resourceManager, id);
    }
    builder->inTile = true;
    // goId takes precedence when both are given. In the other branch goConfig cannot be null,
    // because a model with neither has already left the method.
    if (goId) {
        builder->cgoId = goId;
    } else {
        builder->cgoConfig = getNodeText(goConfig);
    }
    for (const TiXmlElement* child = model->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (levelElementNamed(child, "spatial")) {
            builder->transform = readSpatial(child);
        } else if (levelElementNamed(child, "mungedObstruction")) {
            builder->mungedObstruction = true;
        }
    }
    return builder;
}

// Builds the model's definition as text, in two parts: m collects the entries for the meshes and t
// those for the material, which is put into m at the end. Most entries end with a comma and a
// space, so that they can follow each other in the order of the document's elements.
eng::Handle<AbstractSceneNodeBuilder> LevelData::readNavigableModel(const TiXmlElement* model) {
    const char* id = model->Attribute("id");
    if (!id) {
        ENG_LOG_WARN(levelDataLogger, "static model with missing ID attribute");
        return eng::Handle<AbstractSceneNodeBuilder>();
    }
    bool animated = false;
    levelReadBoolAttribute(model, "animated", animated);
    std::string m = "script = \"cgo.model.navigable\", parameters = { ";
    const TiXmlElement* script = model->FirstChildElement("script");
    StaticModelBuilderPtr builder;
    if (script) {
        builder = new SceneObjectBuilder(resourceManager, id, resolveCgoName(id, script));
    } else {
        builder = new StaticModelBuilder(resourceManager, id);
    }
    std::string t = "script = \"cgo.material.opaque\", parameters = { ";
    for (const TiXmlElement* child = model->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string x = getNodeText(child);
        if (levelElementNamed(child, "spatial")) {
            builder->transform = readSpatial(child);
        } else if (levelElementNamed(child, "renderType")) {
            // For a model that is not animated, the text "hall" gives renderingType = { type =
            // "MODEL", name = "hall" }. The animated flag is read before the loop because it
            // decides the type here.
            m += std::string("renderingType = { type = \"") + (animated ? "ANIMATION_JAVASCRIPT" : "MODEL") +
                 "\", name = \"" + x + "\" }, ";
        } else if (levelElementNamed(child, "navmesh")) {
            bool disabled = false;
            levelReadBoolAttribute(child, "disabled", disabled);
            // A disabled mesh is left out of the definition altogether rather than written with a
            // flag.
            if (!disabled) m += "navMesh = \"" + x + "\", ";
        } else if (levelElementNamed(child, "obstruction")) {
            m += "obstructionMesh = \"" + x + "\", ";
        } else if (levelElementNamed(child, "dynamicObstruction")) {
            m += "dynamicObstructionMesh = \"" + x + "\", ";
        } else if (levelElementNamed(child, "alternateObstruction")) {
            m += "alternateObstructionMesh = \"" + x + "\", ";
        } else if (levelElementNamed(child, "texture")) {
            t += "baseTexture = \"" + x + "\", ";
        } else if (levelElementNamed(child, "lightDisabled")) {
            t += "receivesProjectionLight = Receives.ProjectionLightType.None, ";
        } else if (levelElementNamed(child, "projection")) {
            t += "receivesProjectionLight = ReceivesProjectionLightType.Projection" + levelAttribute(child, "id") + ", ";
        } else if (levelElementNamed(child, "fx")) {
            readModelFx(builder, child);
        } else if (!levelElementNamed(child, "script")) {
            // The script was handled before the loop, so the test above only keeps it from being
            // reported as unknown.
            ENG_LOG_WARN(levelDataLogger, "unknown element in model: `%s'", child->Value());
        }
    }
    // No comma before the closing brace: the definition reader refuses one after a keyed entry.
    t += "loadArdorRenderStates = true";
    if (script) t += ", highlightable = true";
    t += " }";
    // The material comes last and has no comma after it, which lets the outer brace close directly
    // behind it.
    m += "material = {" + t + "}";
    m += "}";
    builder->cgoConfig = m;
    return builder;
}

// Collects the placement and index ranges first and makes the builder at the end, because its
// constructor takes the ranges. Only the script's goId is used; overrides are not looked at here.
eng::Handle<AbstractSceneNodeBuilder> LevelData::readProp(const TiXmlElement* prop) {
    const char* id = prop->Attribute("id");
    if (!id) {
        ENG_LOG_WARN(levelDataLogger, "prop replacement with missing ID attribute");
        return eng::Handle<AbstractSceneNodeBuilder>();
    }
    // A prop without a script names no definition: nothing to build.
    const TiXmlElement* script = prop->FirstChildElement("script");
    const char* goId = script ? script->Attribute("goId") : nullptr;
    if (!goId) return eng::Handle<AbstractSceneNodeBuilder>();

    eng::EngTransform transform;
    PropIndexRanges meshRanges;
    PropIndexRanges obstructionRanges;
    for (const TiXmlElement* child = prop->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (levelElementNamed(child, "spatial")) {
            transform = readSpatial(child);
        } else if (levelElementNamed(child, "indices")) {
            for (const TiXmlElement* range = child->FirstChildElement(); range; range = range->NextSiblingElement()) {
                const bool mesh = levelElementNamed(range, "mesh");
                if (!mesh && !levelElementNamed(range, "obstruction")) continue;
                PropIndexRange read;
                const char* name = range->Attribute("name");
                if (!name) {
                    ENG_LOG_ERROR(levelDataLogger, "No name defined for prop definition %s", id);
                    // A range without a name, start or end gives up the whole prop, not just that
                    // range, so the builder never gets a partial list. Children other than "mesh"
                    // and "obstruction" are ignored.
                    return eng::Handle<AbstractSceneNodeBuilder>();
                }
                read.meshName = name;
                const char* start = range->Attribute("start");
                if (!start) {
                    ENG_LOG_ERROR(levelDataLogger, "No start index defined for prop definition %s", id);
                    return eng::Handle<AbstractSceneNodeBuilder>();
                }
                // A start or end that is present but not a number stays 0.
                levelReadIntText(start, read.first);
                const char* end = range->Attribute("end");
                if (!end) {
                    ENG_LOG_ERROR(levelDataLogger, "No end index defined for prop definition %s", id);
                    return eng::Handle<AbstractSceneNodeBuilder>();
                }
                levelReadIntText(end, read.end);
                (mesh ? meshRanges : obstructionRanges).push_back(read);
            }
        }
    }
    const PropLevelBuilderPtr builder(new PropLevelBuilder(resourceManager, id, goId, meshRanges, obstructionRanges));
    builder->transform = transform;
    return builder;
}

// Needs both an id and a goConfig, whose text becomes the builder's definition. If there are
// several "spatial" children, the last one sets the transform.
eng::Handle<AbstractSceneNodeBuilder> LevelData::readPropMunge(const TiXmlElement* propMunge) {
    const char* id = propMunge->Attribute("id");
    if (!id) {
        ENG_LOG_ERROR(levelDataLogger, "munged prop with missing ID attribute");
        return eng::Handle<AbstractSceneNodeBuilder>();
    }
    const TiXmlElement* goConfig = propMunge->FirstChildElement("goConfig");
    if (!goConfig) {
        ENG_LOG_ERROR(levelDataLogger, "Error parsing prop munge for %s", id);
        return eng::Handle<AbstractSceneNodeBuilder>();
    }
    const MungePropLevelBuilderPtr builder(new MungePropLevelBuilder(resourceManager, id));
    builder->inTile = true;
    builder->cgoConfig = getNodeText(goConfig);
    for (const TiXmlElement* child = propMunge->FirstChildElement("spatial"); child;
         child = child->NextSiblingElement("spatial")) {
        builder->transform = readSpatial(child);
    }
    return builder;
}

// The returned name is not needed; the call matters for the definition it may add to
// cgoDefinitions, which happens only with a goId, overrides and a first load.
void LevelData::readMonster(const TiXmlElement* monster) {
    const char* id = monster->Attribute("id");
    if (!id) {
        ENG_LOG_WARN(levelDataLogger, "Monster with missing ID attribute");
        return;
    }
    // A monster contributes only the definition its overrides derive; the server adds the node.
    if (const TiXmlElement* script = monster->FirstChildElement("script")) resolveCgoName(id, script);
}

// Shared by free effects and those that belong to a model; attached tells them apart and decides
// how the placement is read. The result is empty when the id is missing or the level of detail
// differs, so callers must check it.
StaticFXBuilderPtr LevelData::readStaticFx(const TiXmlElement* fx, bool attached) {
    const char* id = fx->Attribute("id");
    if (!id) {
        ENG_LOG_WARN(levelDataLogger, "static FX with missing ID attribute");
        return StaticFXBuilderPtr();
    }
    if (!lod.empty()) {
        // An empty lod element names no level of detail and filters nothing.
        const TiXmlElement* lodElement = fx->FirstChildElement("lod");
        if (lodElement) {
            const std::string text = getNodeText(lodElement);
            // Compares the whole text, not a list as readModel does: "low,high" does not match a
            // lod of "low".
            if (!text.empty() && text != lod) return StaticFXBuilderPtr();
        }
    }
    const StaticFXBuilderPtr builder(new StaticFXBuilder(resourceManager, id));
    eng::EngTransform transform;
    std::string type;
    std::string name;
    for (const TiXmlElement* child = fx->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (levelElementNamed(child, "spatial")) {
            transform = readSpatial(child);
        } else if (levelElementNamed(child, "fxConfig")) {
            builder->parameters = getNodeText(child);
        } else if (levelElementNamed(child, "attachPoint")) {
            if (const char* t = child->Attribute("type")) type = t;
            if (const char* n = child->Attribute("name")) name = n;
        }
    }
    AttachmentType attachment;
    if (!attached) {
        if (!type.empty()) {
            ENG_LOG_WARN(levelDataLogger, "attachment type specified for FX `%s' but FX is not attached to a parent", id);
        }
        // A free effect is placed in the world by its own transform, and the name of an attach
        // point is not used.
        attachment = AttachmentType(AttachmentType::World, transform, AttachmentType::Node, std::string(), AttachmentType::Parent, false);
    } else if (type == "Node") {
        attachment = AttachmentType(AttachmentType::Local, transform, AttachmentType::Node, name, AttachmentType::Parent, false);
    } else if (type == "Point") {
        // The attachment point alone gives the position: the transform passed on is the default
        // one, so a "spatial" child has no effect here. The "Node" case above keeps it as an
        // offset.
        attachment = AttachmentType(AttachmentType::Local, eng::EngTransform(), AttachmentType::AttachmentPoint, name, AttachmentType::Parent, false);
    } else {
        if (!type.empty()) ENG_LOG_WARN(levelDataLogger, "unknown attachment type `%s'", type);
        // Reached with no type or an unknown one: the effect stays local to its parent, with its
        // transform but no node name.
        attachment = AttachmentType(AttachmentType::Local, transform, AttachmentType::Node, std::string(), AttachmentType::Parent, false);
    }
    builder->attachment = attachment;
    return builder;
}

// Treats each child element as an effect, whatever its tag. The id is checked here first, so that
// a missing one is reported once and the rest are still read.
void LevelData::readLevelFx(const TiXmlElement* levelFx) {
    for (const TiXmlElement* child = levelFx->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!child->Attribute("id")) {
            ENG_LOG_WARN(levelDataLogger, "static FX with missing ID attribute");
            continue;
        }
        const StaticFXBuilderPtr fx = readStaticFx(child, false);
        if (!fx) continue;
        // The only difference from a "staticFx" element read directly by readElements.
        fx->global = true;
        gridBuilder->addStaticFX(fx);
    }
}

void LevelData::readModelFx(const eng::Handle<StaticModelBuilder>& model, const TiXmlElement* fx) {
    for (const TiXmlElement* child = fx->FirstChildElement("staticFx"); child;
         child = child->NextSiblingElement("staticFx")) {
        // The try block sits inside the loop so that a BuilderFailure costs one effect, not the
        // model or the level. Other exceptions still reach the constructor.
        try {
            const StaticFXBuilderPtr built = readStaticFx(child, true);
            if (built) model->addStaticFX(built);
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(levelDataLogger, "failed to load static FX: %s", failure);
        }
    }
}

} // namespace GameClient
