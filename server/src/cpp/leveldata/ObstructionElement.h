// The level's obstruction model ("obstruction", its text the model's asset name): one top-level
// node per model id, holding that model's collision geometry in its dynamic state (a child
// named "dyn"), its alternate state ("alt") and any other parts.
#ifndef LEVELSERVER_LEVELDATA_OBSTRUCTIONELEMENT_H
#define LEVELSERVER_LEVELDATA_OBSTRUCTIONELEMENT_H

#include <eng/Handle>

#include <map>
#include <string>
#include <vector>

class TiXmlElement;

namespace eng {
class Spatial;
}

namespace LevelServer {

class AssetLoader;
class LevelDataVisitor;

struct ObstructionEntry {
    eng::Handle<eng::Spatial> alternate; // the child named "alt"
    eng::Handle<eng::Spatial> dynamic;   // the child named "dyn"
    std::vector<eng::Handle<eng::Spatial> > others;
};

class ObstructionElement : public virtual EngObject {
public:
    typedef std::map<std::string, ObstructionEntry> EntryMap;

    // eng::IllegalArgumentException "obstruction: no model specified" for an empty text.
    explicit ObstructionElement(const TiXmlElement* element);
    ~ObstructionElement() override;

    ObstructionElement(const ObstructionElement&) = delete;
    ObstructionElement& operator=(const ObstructionElement&) = delete;

    virtual void accept(LevelDataVisitor& visitor);

    // Loads the model (asset type OBSTRUCTION) and makes one entry per top-level node. A missing
    // or unreadable model, or one that is not a node, is logged at Debug and leaves no entries;
    // a top-level child that is not a node is skipped (Debug), a second child of one name too
    // (Warn "<model>: duplicate id: <name>").
    void load(const eng::Handle<AssetLoader>& loader);

    // The entry of a model id, or null.
    const ObstructionEntry* findEntry(const std::string& modelId) const;

    const std::string& getModelName() const { return m_modelName; }
    const EntryMap& getEntries() const { return m_entries; }

private:
    std::string m_modelName;
    EntryMap m_entries;
};

} // namespace LevelServer

#endif
