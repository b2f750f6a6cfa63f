// The relics page of the main menu's RELICS tab: every relic of the game in four collections side
// by side (Mall, Hobo Colony, Bunker, Elite), each a framed box with its title over a grid of
// relic icons, and under each a golden arrow down to the box of the collection's bonus relic. The
// page keeps no relic data: the menu hub hands it the unlocked relic ids and the ids of all relic
// definitions whenever they change, and the definitions' "collectionName" places each relic.
// Main thread only.
#ifndef GAMECLIENT_PANELS_RELICSPAGE_H
#define GAMECLIENT_PANELS_RELICSPAGE_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <set>
#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class ImagePanel;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class BonusDetails;
class Client;
class IconRelicSheet;
class MenuSkin;
class ResourceManager;

// One collection: its title over its icon sheet, on the goal-description frame.
class RelicCollection : public Gwen::Controls::Base {
public:
    RelicCollection(MenuSkin* skin, const eng::Handle<ResourceManager>& resources, Gwen::Controls::Base* parent,
                    int rows, int columns, const std::string& title);

    // That width, and the height the title and the sheet need at it.
    void fitToWidth(int width);
    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* getTitleLabel() const { return titleLabel; }
    IconRelicSheet* getSheet() const { return sheet; }

    // Re-raises the sheet's relic events with their information unchanged.
    Gwen::Event::HandlerList onRelic;

private:
    void OnSheetRelic(const Gwen::Event::Information& information);

    MenuSkin* menuSkin;
    Gwen::Controls::Label* titleLabel;
    IconRelicSheet* sheet;
};

class RelicsPage : public Gwen::Controls::Base {
public:
    struct Entry {
        RelicCollection* collection;
        BonusDetails* bonus;
        Gwen::Controls::ImagePanel* arrow;
    };

    // The client's resource manager serves the relic look-ups (the client may be null where no
    // relic is ever looked up).
    RelicsPage(Gwen::Controls::Base* parent, Client* client, MenuSkin* skin);
    RelicsPage(Gwen::Controls::Base* parent, const eng::Handle<ResourceManager>& resources, MenuSkin* skin);

    // Refills every collection and bonus box: the relics of `all` placed by their collection
    // name, all locked, then those of `unlocked` unlocked. Ids without a relic definition are
    // left out. Without a resource manager, eng::NullHandleException.
    void updateCollections(const std::set<std::string>& unlocked, const std::set<std::string>& all);

    void Layout(Gwen::Skin::Base* skin) override;

    const std::vector<Entry>& getEntries() const { return entries; }

private:
    void build();

    eng::Handle<ResourceManager> resources;
    MenuSkin* menuSkin;
    float arrowAspect;
    std::vector<Entry> entries;
};

} // namespace GameClient

#endif
