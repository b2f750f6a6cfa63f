/*
 * Turns a level's XML into an element tree and loads the geometry that belongs to it. The
 * constructor fetches the bytes, parses them and walks the tree twice with stack-made visitors.
 * The first walk fills the grid and loads the navigation and obstruction models; the second hands
 * the obstruction element to the models, so the two cannot be merged or swapped. A missing level
 * asset and a malformed element both leave here as LevelBuildException.
 */
#include "leveldata/LevelData.h"

#include "leveldata/AssetBytes.h"
#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelElement.h"
#include "leveldata/NavigationElement.h"
#include "leveldata/ObstructionElement.h"
#include "leveldata/RootElement.h"
#include "scripting/AssetLoader.h"
#include "server/LSInstance.h"
#include "util/Utils.h"

#include <eng/Clock>
#include <eng/Format>
#include <eng/Logger>
#include <eng/XmlDepth>
#include <eng/Node>
#include <eng/XmlText>

#include <GameContract/Asset.h>

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <sstream>

namespace LevelServer {

namespace {

eng::Logger levelDataLogger("com.corvane.server.leveldata.LevelData", __FILE__);

// This exception is printed through its stream operator, while the overload for engine exceptions
// calls their print method.
std::string printed(const GameContract::AssetNotExistException& e) {
    std::ostringstream out;
    out << e;
    return out.str();
}

std::string printed(const eng::Exception& e) {
    std::ostringstream out;
    e.print(out);
    return out.str();
}

// Measured on the monotonic clock, so a change of the system time cannot distort the logged
// durations.
double secondsSince(const IceUtil::Time& start) {
    return (eng::monotonicClock()->now() - start).toSecondsDouble();
}


// The first pass: the grid data, the navigation model and the obstruction model.
class LoaderVisitor : public LevelDataVisitor {
public:
    LoaderVisitor(const eng::Handle<LSInstance>& instance, const eng::Handle<AssetLoader>& loader,
                  PathFinderGridData& gridData)
        : m_instance(instance), m_loader(loader), m_gridData(gridData), m_obstruction(nullptr) {}

    // Runs before the root's walk, so a grid that cannot be built ends loading before the
    // navigation or obstruction model is touched.
    bool begin(LevelData& data) override {
        loadGridData(data.getName());
        return true;
    }

    void visit(NavigationElement& navigation) override { navigation.load(m_loader); }

    void visit(ObstructionElement& obstruction) override {
        // The pointer doubles as the mark that an obstruction element was already seen. It is set
        // before the load, and a second element is refused without loading its model.
        if (m_obstruction) throw LevelBuildException(__FILE__, __LINE__, "multiple ObstructionElement");
        m_obstruction = &obstruction;
        obstruction.load(m_loader);
    }

    ObstructionElement* getObstruction() const { return m_obstruction; }

private:
    // A missing asset is logged and read as no bytes, which the grid builder then refuses.
    std::vector<unsigned char> loadOrLog(const std::string& name, const char* message) {
        // Both grid files are requested under the same asset type and differ only in the suffix of
        // the name.
        const GameContract::AssetId id = makeAssetId(name, GameContract::PATHFINDING_PREPROCESS);
        try {
            return loadAssetBytes(*m_loader, id);
        } catch (const GameContract::AssetNotExistException&) {
            // Only the missing asset is absorbed here; any other loader failure ends the walk and
            // passes out of the LevelData constructor.
            ENG_LOG_ERROR(levelDataLogger, message, id.name);
            return std::vector<unsigned char>();
        }
    }

    void loadGridData(const std::string& levelName) {
        // For a level named keep the two requests are keep.ppp and keep.afe.
        const std::vector<unsigned char> image = loadOrLog(levelName + ".ppp", "%s: missing pathfinding data");
        const std::vector<unsigned char> elevation = loadOrLog(levelName + ".afe", "%s: missing elevation data");
        // Checked after both requests, so missing files are still logged when the factory is
        // absent, but before any grid is built.
        if (!m_instance->getPathFinderFactory()) eng::throwNullHandleException(__LINE__);
        buildPathFinderGrid(image, elevation, m_gridData);
    }

    const eng::Handle<LSInstance> m_instance;
    const eng::Handle<AssetLoader> m_loader;
    // Refers to the level data's own grid, which is filled in place, so the visitor must not
    // outlive that object.
    PathFinderGridData& m_gridData;
    ObstructionElement* m_obstruction; // held by the root
};

// The second pass: every model's collision data.
class ModelLoaderVisitor : public LevelDataVisitor {
public:
    ModelLoaderVisitor(const eng::Handle<LSInstance>& instance, const eng::Handle<AssetLoader>& loader,
                       const ObstructionElement* obstruction)
        : m_instance(instance), m_loader(loader), m_obstruction(obstruction) {}

    void visit(ModelElement& model) override {
        // The obstruction pointer may be null when the level has no such element; loadCollision
        // then returns without loading anything.
        model.loadCollision(m_obstruction, m_loader, m_instance->getPathFinderFactory());
    }

private:
    const eng::Handle<LSInstance> m_instance;
    const eng::Handle<AssetLoader> m_loader;
    const ObstructionElement* m_obstruction;
};

} // namespace

LevelBuildException::LevelBuildException(const char* sourceFile, int line, const std::string& message)
    : eng::Exception(sourceFile, line, message) {}

LevelBuildException::LevelBuildException(const char* sourceFile, int line,
                                         const GameContract::AssetNotExistException& cause)
    : eng::Exception(sourceFile, line, printed(cause)) {}

LevelBuildException::LevelBuildException(const char* sourceFile, int line, const eng::Exception& cause)
    : eng::Exception(sourceFile, line, printed(cause)) {}

std::string LevelBuildException::typeName() const { return "LevelBuildException"; }

eng::Handle<RootElement> parseLevelDescription(const std::string& levelName, const unsigned char* bytes,
                                               std::size_t size) {
    // The parser reads a C string: the bytes up to the first zero byte, or all of them and the
    // terminator added here.
    const char* begin = reinterpret_cast<const char*>(bytes);
    // With size 0 the search is skipped, because the data pointer of an empty vector may be null.
    // For the five bytes of "<a/>" and a zero, end points at the fifth and the text has four
    // characters.
    const char* end = size ? static_cast<const char*>(std::memchr(begin, 0, size)) : nullptr;
    const std::string text = end ? std::string(begin, end) : std::string(begin, begin + size);

    // Must come before Parse, whose recursion the limit bounds. A depth of exactly 128 passes and
    // 129 is refused.
    if (eng::xmlElementDepth(text.data(), text.data() + text.size(), MAX_LEVEL_XML_DEPTH) > MAX_LEVEL_XML_DEPTH) {
        throw LevelBuildException(__FILE__, __LINE__,
                                  eng::formatString("couldn't load level `%s': elements nested more than %d deep",
                                                    levelName, MAX_LEVEL_XML_DEPTH));
    }
    TiXmlDocument document;
    document.Parse(eng::xmlParserText(text.data(), text.size()).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error())
        throw LevelBuildException(__FILE__, __LINE__, eng::formatString("couldn't load level `%s'", levelName));
    // The element belongs to the document, which is destroyed when this function returns, so the
    // tree has to be built from it here.
    TiXmlElement* level = document.RootElement();
    if (!level) {
        throw LevelBuildException(__FILE__, __LINE__,
                                  eng::formatString("couldn't load level `%s': no level element", levelName));
    }
    // Only an illegal argument is rewrapped as a build failure; other exceptions from building the
    // tree keep their own type.
    try {
        return eng::Handle<RootElement>(new RootElement(levelName, level));
    } catch (const eng::IllegalArgumentException& e) {
        throw LevelBuildException(__FILE__, __LINE__, e);
    }
}

// The loader is taken from the instance in the initializer list, so the instance is already
// dereferenced before the body runs.
LevelData::LevelData(const eng::Handle<LSInstance>& instance, const GameContract::AssetId& levelId)
    : m_instance(instance), m_loader(instance->getAssetLoader()), m_name(levelId.name) {
    const IceUtil::Time parseStart = eng::monotonicClock()->now();
    std::vector<unsigned char> bytes;
    try {
        bytes = loadAssetBytes(*m_loader, levelId);
    } catch (const GameContract::AssetNotExistException& e) {
        // Gives callers one exception type whether the level asset is absent or its contents do
        // not parse.
        throw LevelBuildException(__FILE__, __LINE__, e);
    }
    // m_root has to be set before the first walk, which goes through it.
    m_root = parseLevelDescription(m_name, bytes.data(), bytes.size());
    ENG_LOG_OUTPUT(levelDataLogger, "Parsed the level XML of %s in %.2f seconds", m_name, secondsSince(parseStart));

    const IceUtil::Time loadStart = eng::monotonicClock()->now();
    LoaderVisitor loader(m_instance, m_loader, m_gridData);
    walk(loader);
    // Takes the obstruction element found by the first walk. The bare pointer stays valid because
    // m_root keeps the tree alive through the second walk.
    ModelLoaderVisitor modelLoader(m_instance, m_loader, loader.getObstruction());
    walk(modelLoader);
    m_root->getNode()->updateGeometricState(0.0f, true);
    ENG_LOG_OUTPUT(levelDataLogger, "Loaded the level data in %.2f seconds", secondsSince(loadStart));
}

LevelData::~LevelData() {}

void LevelData::walk(LevelDataVisitor& visitor) {
    // A visitor that refuses in begin gets no end call either, so it must not leave anything for
    // end to release. An exception during the walk skips end as well.
    if (!visitor.begin(*this)) return;
    m_root->accept(visitor);
    visitor.end(*this);
}

} // namespace LevelServer
