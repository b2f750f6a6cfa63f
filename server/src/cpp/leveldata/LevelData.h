// The data of one level description: the element tree read from the level's XML (an asset of
// type SERVER_LEVEL named after the level) and what the level's geometry needs on the server,
// loaded in two passes over the tree:
//
//   1. the path-finding grid ("<level>.ppp" image, "<level>.afe" elevation), the navigation
//      model and the obstruction model;
//   2. every model's collision data, which needs the obstruction model's entries.
//
// The document: the first element is the level element, whatever its tag; only its direct
// children describe the level (see RootElement.h for the tags).
//
// A LevelData is complete when its constructor returns and only read afterwards.
#ifndef LEVELSERVER_LEVELDATA_LEVELDATA_H
#define LEVELSERVER_LEVELDATA_LEVELDATA_H

#include "pathfinder/PathFinderFactory.h"

#include <eng/Exception>
#include <eng/Handle>

#include <cstddef>
#include <string>
#include <vector>

namespace GameContract {
class AssetNotExistException;
struct AssetId;
} // namespace GameContract

namespace LevelServer {

class AssetLoader;
class LevelDataVisitor;
class LSInstance;
class RootElement;

// A level description that could not be read.
class LevelBuildException : public eng::Exception {
public:
    LevelBuildException(const char* sourceFile, int line, const std::string& message);
    // The message is the exception as the Ice run time prints it.
    LevelBuildException(const char* sourceFile, int line, const GameContract::AssetNotExistException& cause);
    // The message is the exception's whole printed form, its stack trace included.
    LevelBuildException(const char* sourceFile, int line, const eng::Exception& cause);

    std::string typeName() const override;
};

// Elements nested deeper than this in a level description are refused before the document is
// parsed, since the XML parser descends recursively.
const int MAX_LEVEL_XML_DEPTH = 128;

// Parses a level description and builds its element tree; nothing is loaded from other assets.
// LevelBuildException "couldn't load level `<name>'" for bytes that are not an XML document
// (empty bytes included), that hold no element, or whose elements nest deeper than
// MAX_LEVEL_XML_DEPTH; LevelBuildException made from the element's eng::IllegalArgumentException
// for a malformed element. Bytes after a zero byte are not read.
eng::Handle<RootElement> parseLevelDescription(const std::string& levelName, const unsigned char* bytes,
                                               std::size_t size);

class LevelData : public virtual EngObject {
public:
    // Reads the level asset through the instance's asset loader, builds the tree and runs the
    // two loading passes, logging the time of each at Output. LevelBuildException for a level
    // asset that is missing or does not parse, a malformed element, or a second obstruction
    // element; a missing ".ppp" or ".afe" is logged at Error and the grid is built from no
    // bytes, whose failure passes out as the grid builder raises it. Every other exception of
    // the passes passes out unchanged. An empty instance, asset loader or path-finder factory is
    // the null-handle failure.
    LevelData(const eng::Handle<LSInstance>& instance, const GameContract::AssetId& levelId);
    ~LevelData() override;

    LevelData(const LevelData&) = delete;
    LevelData& operator=(const LevelData&) = delete;

    // The walking protocol of every walker: begin; only when it answers true, the root's walk
    // and then end.
    void walk(LevelDataVisitor& visitor);

    const eng::Handle<LSInstance>& getInstance() const { return m_instance; }
    const std::string& getName() const { return m_name; }
    const eng::Handle<RootElement>& getRoot() const { return m_root; }
    const PathFinderGridData& getGridData() const { return m_gridData; }

private:
    const eng::Handle<LSInstance> m_instance;
    const eng::Handle<AssetLoader> m_loader;
    const std::string m_name;
    eng::Handle<RootElement> m_root;
    PathFinderGridData m_gridData;
};

} // namespace LevelServer

#endif
