/*
 * Lays out a row of relic collections from a fixed table and fills them from the relic
 * definitions. Both constructors end in build(), which turns each table row into an entry of
 * collection box, arrow and bonus box, so the table, the entries and the indices from placeRelic
 * share one order. updateCollections sends a relic id through the resource manager and placeRelic
 * to a sheet or a bonus box, first to fill and then to unlock. Layout sizes a collection before
 * its arrow and bonus box, because those hang from its bottom edge.
 */
#include "panels/RelicsPage.h"

#include "cgo/RelicCGO.h"
#include "client/Client.h"
#include "client/uires/UIResources.h"
#include "panels/ControllerCanvas.h"
#include "panels/MenuSkin.h"
#include "panels/RelicSheet.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/ImagePanel.h>

#include <eng/Logger>
#include <eng/SubTex>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger relicsPageLogger("com.corvane.client.panels.RelicsPage", __FILE__);

// One row of the page's table. The two name fields are the keys placeRelic compares with a relic's
// collectionName, so they must agree with the relic data; the title is for display alone.
struct CollectionKind {
    const char* title;
    const char* member; // the collection name that places a relic here
    const char* bonus;  // the collection name of its bonus relic
    // Goes to the icon sheet together with PAGE_COLUMNS: 2 rows by 2 columns for the Mall, 4 by 2
    // for the Bunker.
    int rows;
    const char* lockedText;
};

// Left to right on the page.
const CollectionKind collectionKinds[] = {
    {"MALL COLLECTION", "Mall Collection", "Mall Collection Bonus", 2,
     "Complete goals in the Mall to unlock this Relic."},
    {"HOBO COLONY COLLECTION", "Hobo Colony Collection", "Hobo Colony Collection Bonus", 3,
     "Complete goals in the Hobo Colony to unlock this Relic."},
    {"BUNKER COLLECTION", "Bunker Collection", "Bunker Collection Bonus", 4,
     "Complete goals in the Bunker to unlock this Relic."},
    {"ELITE COLLECTION", "Elite Collection", "Elite Collection Bonus", 4,
     "Complete goals in general to unlock this Relic."},
};
// Must equal the length of collectionKinds: build() makes one entry per table row, while
// placeRelic and updateCollections count up to this number and index the table and the entries
// with it.
const int PAGE_COLLECTIONS = 4;
// Position of the Elite row in the table. placeRelic also uses it as the end of its exact-case
// bonus loop, so the Elite row has to stay last for the other three bonuses to be tried.
const int ELITE_INDEX = 3;
const int PAGE_COLUMNS = 2;

// Turns a design measure into pixels and drops the fraction: 7 at scale 1.5 gives 10.
int pageScaled(int value, float scale) { return static_cast<int>(value * scale); }

// Where a relic's collection name puts it: a member of collection `index` (member true), the bonus
// of collection `index` (member false), or nowhere (false returned). Members match in any letter
// case and so does the Elite bonus; the other bonuses only as written.
bool placeRelic(const std::string& collectionName, int& index, bool& member) {
    for (int k = PAGE_COLLECTIONS - 1; k >= 0; --k) {
        if (GameClient::equalsIgnoreCase(collectionName, collectionKinds[k].member)) {
            index = k;
            member = true;
            return true;
        }
    }
    if (GameClient::equalsIgnoreCase(collectionName, collectionKinds[ELITE_INDEX].bonus)) {
        index = ELITE_INDEX;
        member = false;
        return true;
    }
    for (int k = 0; k < ELITE_INDEX; ++k) {
        if (collectionName == collectionKinds[k].bonus) {
            index = k;
            member = false;
            return true;
        }
    }
    return false;
}

} // namespace

namespace GameClient {

// RelicCollection

RelicCollection::RelicCollection(MenuSkin* skin, const eng::Handle<ResourceManager>& resources,
                                 Gwen::Controls::Base* parent, int rows, int columns, const std::string& title)
    : Gwen::Controls::Base(parent, "Collection"), menuSkin(skin) {
    titleLabel = new Gwen::Controls::Label(this, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetText(title);
    titleLabel->SetMouseInputEnabled(false);
    sheet = new IconRelicSheet(skin, resources, this, rows, columns, "");
    sheet->onSelect.AddInfoNoData(this, &RelicCollection::OnSheetRelic);
    SetPadding(Gwen::Padding(10, 10, 10, 10));
}

void RelicCollection::OnSheetRelic(const Gwen::Event::Information& information) {
    onRelic.CallWithInfo(this, information);
}

// The padding comes off the width first, then the sheet says what size it takes in the rest. With
// padding of 10 above and below, a title of 20 and a sheet of 200 at scale 1, the height is 10 +
// 10 + 7 + 20 + 200 = 247. Layout uses the same gap of 7, so the two must change together.
void RelicCollection::fitToWidth(int width) {
    const Gwen::Padding padding = UIResources::getScaledPadding(this);
    const int inner = width - padding.left - padding.right;
    titleLabel->SizeToContents();
    const Gwen::Point sheetSize = sheet->getSizeForWidth(inner);
    sheet->SetSize(sheetSize.x, sheetSize.y);
    SetSize(width, padding.top + padding.bottom + pageScaled(7, GetScale()) + titleLabel->Height() + sheetSize.y);
}

// Gives the sheet what is left under the title. The title's height is taken as it stands, so
// fitToWidth has to have measured it before.
void RelicCollection::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect area = UIResources::getPaddedBounds(this);
    const int gap = pageScaled(7, GetScale());
    titleLabel->SetBounds(area.x, area.y, area.w, titleLabel->Height());
    sheet->SetBounds(area.x, titleLabel->Bottom() + gap, area.w, area.h - gap - titleLabel->Height());
}

void RelicCollection::Render(Gwen::Skin::Base*) {
    menuSkin->drawFrame(GetRenderBounds(), FrameGoalDescription, MenuSkin::white());
}

// RelicsPage

RelicsPage::RelicsPage(Gwen::Controls::Base* parent, Client* client, MenuSkin* skin)
    : Gwen::Controls::Base(parent, "Relic"),
      resources(client ? client->getResourceManager() : eng::Handle<ResourceManager>()),
      menuSkin(skin),
      arrowAspect(1.0f) {
    build();
}

RelicsPage::RelicsPage(Gwen::Controls::Base* parent, const eng::Handle<ResourceManager>& resources, MenuSkin* skin)
    : Gwen::Controls::Base(parent, "Relic"), resources(resources), menuSkin(skin), arrowAspect(1.0f) {
    build();
}

void RelicsPage::build() {
    // The atlas answers a missing arrow with its fallback; nothing at all is a broken install.
    eng::Handle<eng::SubTex> arrow = TextureAtlas::getTexture("arrow.golden", "");
    // Width over height, kept so that Layout can derive the arrow's height: a picture of 80 by 40
    // gives 2, and an arrow 100 wide is then 50 high.
    arrowAspect = static_cast<float>(arrow->width) / static_cast<float>(arrow->height);
    for (const CollectionKind& kind : collectionKinds) {
        Entry entry;
        entry.collection = new RelicCollection(menuSkin, resources, this, kind.rows, PAGE_COLUMNS, kind.title);
        entry.bonus = new BonusDetails(menuSkin, false, this);
        entry.arrow = new Gwen::Controls::ImagePanel(this, "");
        entry.arrow->SetMouseInputEnabled(false);
        UIResources::setImageFromSubTex(entry.arrow, arrow, false, false);
        entries.push_back(entry);
    }
}

void RelicsPage::updateCollections(const std::set<std::string>& unlocked, const std::set<std::string>& all) {
    // Nothing of an earlier call survives: the bonus boxes are emptied first, the sheets rebuilt,
    // the unlock marks applied last.
    for (Entry& entry : entries) entry.bonus->setRelic(eng::Handle<RelicCGO>());
    // Ids are gathered per collection because setRelics takes a whole list at once. The set hands
    // them out in ascending order, which becomes the order of the list.
    std::vector<std::string> members[PAGE_COLLECTIONS];
    ResourceManager& manager = *resources;
    for (const std::string& id : all) {
        const eng::Handle<RelicCGO> relic = manager.getCGO<RelicCGO>(id);
        if (!relic) continue;
        int index = 0;
        bool member = false;
        if (!placeRelic(relic->collectionName, index, member)) continue;
        if (member)
            members[index].push_back(id);
        else
            // Several bonuses of one collection: the last in id order is shown.
            entries[index].bonus->setRelic(relic);
    }
    // The sheets are filled before the next loop, which marks single ids in them as unlocked.
    for (int k = 0; k < PAGE_COLLECTIONS; ++k)
        entries[k].collection->getSheet()->setRelics(members[k], collectionKinds[k].lockedText);
    for (const std::string& id : unlocked) {
        const eng::Handle<RelicCGO> relic = manager.getCGO<RelicCGO>(id);
        if (!relic) continue;
        int index = 0;
        bool member = false;
        if (!placeRelic(relic->collectionName, index, member)) continue;
        if (member) {
            entries[index].collection->getSheet()->setUnlocked(id);
        } else {
            entries[index].bonus->setUnlocked();
            entries[index].bonus->refresh();
        }
    }
    Invalidate();
}

void RelicsPage::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect area = UIResources::getPaddedBounds(this);
    const float s = GetScale();
    const int n = static_cast<int>(entries.size());
    // Guards the divisions by n below.
    if (n == 0) return;
    const int gap = pageScaled(40, s);
    // At width 1000, four collections and scale 1, a column is (1000 - 160) / 4 = 210 wide and a
    // bonus box at most about (1000 - 21) / 4 = 244. Columns start at 20, 270 and so on, with half
    // a gap left at either edge.
    const int columnWidth = (area.w - n * gap) / n;
    const int bonusWidth = (area.w - (n - 1) * pageScaled(7, s)) / n;
    const int arrowWidth = columnWidth / 2;
    const int arrowHeight = static_cast<int>(arrowWidth / arrowAspect);
    // The arrow reaches a third of its height up over the collection, and the bonus box as far up
    // over the arrow.
    const int lift = arrowHeight / 3;
    int x = area.x + gap / 2;
    for (int k = 0; k < n; ++k) {
        if (k > 0) x += gap;
        Entry& entry = entries[k];
        entry.collection->fitToWidth(columnWidth);
        entry.collection->SetBounds(x, area.y, entry.collection->Width(), entry.collection->Height());
        entry.collection->Layout(skin);
        const int boxWidth = entry.collection->Width();
        entry.arrow->SetBounds(x + (boxWidth - arrowWidth) / 2, entry.collection->Bottom() - lift, arrowWidth,
                               arrowHeight);
        const Gwen::Point bonusSize = entry.bonus->getSizeForWidth(bonusWidth);
        // A bonus box wider than its column gets a negative offset and reaches evenly into the
        // gaps: 210 against 244 gives -17.
        entry.bonus->SetBounds(x + (boxWidth - bonusSize.x) / 2, entry.arrow->Bottom() - lift, bonusSize.x,
                               bonusSize.y);
        entry.bonus->Layout(skin);
        x += boxWidth;
    }
}

} // namespace GameClient
