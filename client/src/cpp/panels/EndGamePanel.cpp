/*
 * Shows the outcome of a won level: goals, player statistics and a strip of rewards, with animated
 * presentations played one after another over the canvas. EndGamePanel::setResults hands the data
 * down to EndGamePopup and EndGameResults, where groupPayouts sorts the rewards into payouts;
 * nothing plays until the panel is shown. From then on RewardsPanel drives a chain: a
 * GoalPresentation opens a payout, each reward gets its own presentation, and every one calls the
 * strip back for the next when it ends. The popup's buttons stay disabled until that chain is done
 * and the next level is ready.
 */
#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger endGamePanelLogger("com.corvane.client.panels.EndGamePanel", __FILE__);

} // namespace

#include "panels/EndGamePanel.h"

#include "audio/Sound.h"
#include "cgo/CharacterCGO.h"
#include "cgo/GoalCGO.h"
#include "cgo/LevelCGO.h"
#include "cgo/RelicCGO.h"
#include "client/Client.h"
#include "client/Goal.h"
#include "client/LobbyInstance.h"
#include "client/PersonaRegistry.h"
#include "client/SessionInstance.h"
#include "client/uires/UIResources.h"
#include "contract/DefinitionName.h"
#include "panels/CharacterConfigurator.h"
#include "panels/ControllerCanvas.h"
#include "panels/LevelTitle.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/PlayMenu.h"
#include "panels/RelicSheet.h"
#include "panels/StoreMenu.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Text.h>

#include <eng/SubTex>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace GameClient {

namespace {

// The one statistic in which the lowest figure is marked as best.
const char* const DEATHS_STAT = "Deaths";
// Reward sources accepted besides the "level." and "goal." prefixes. They are compared without
// regard to case.
const char* const COLLECTIONS[] = {"Mall Collection", "Hobo Colony Collection", "Bunker Collection", "Elite Collection"};
// Multiplied by a fade fraction from 0 to 1 and cut to a byte, so the screen behind a goal's text
// is darkened to alpha 168 at most, about two thirds.
const float DARKENING_ALPHA = 168.3f;
// The popup's size at scale 1.
const int POPUP_WIDTH = 980;
const int POPUP_HEIGHT = 680;

// Truncates rather than rounds: 25 at scale 1.25 is 31.25 and gives 31.
int scaled(int k, float scale) { return static_cast<int>(k * scale); }

// A text shorter than the prefix is compared as it is and gives false; position 0 is valid even
// for an empty text.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool isCollection(const std::string& source) {
    for (const char* name : COLLECTIONS)
        if (equalsIgnoreCase(source, name)) return true;
    return false;
}

// Names of outside text are only looked up when they are plain definition names.
template <class T>
eng::Handle<T> findDefinition(Client* client, const std::string& id) {
    const eng::Handle<ResourceManager> resources = heroMenuResources(client);
    // Callers test the returned handle: an empty one stands both for a missing resource manager
    // and for an id that is not a plain name.
    if (!resources || !isDefinitionName(id)) return eng::Handle<T>();
    return resources->getCGO<T>(id);
}

// The client's own registry comes first, then the shared instance. The labels below pass a null
// client and so go straight to the shared one. The result may be null, which both name functions
// check.
PersonaRegistry* registryOf(Client* client) {
    if (client && client->getPersonaRegistry()) return client->getPersonaRegistry().get();
    return PersonaRegistry::instance();
}

std::string shortNameOf(Client* client, const std::string& id) {
    if (PersonaRegistry* registry = registryOf(client)) return registry->getShortName(id);
    // Without a registry the id itself is shortened; substr stops at the end of a shorter id.
    return id.substr(0, PersonaRegistry::SHORT_NAME_LENGTH);
}

std::string nameOf(Client* client, const std::string& id) {
    if (PersonaRegistry* registry = registryOf(client)) return registry->getName(id);
    return id;
}

// Width over height, so 64 x 32 gives 2. A missing texture or one without height counts as square,
// which avoids a division by zero and keeps the later size calculations usable.
float aspectOf(const eng::Handle<eng::SubTex>& texture) {
    if (!texture || texture->height <= 0) return 1.0f;
    return static_cast<float>(texture->width) / static_cast<float>(texture->height);
}

// The texture, when the atlas has one, into the panel; the panel's aspect comes back.
float showTexture(Gwen::Controls::ImagePanel* panel, const eng::Handle<eng::SubTex>& texture, bool mirrorX = false) {
    // Without a drawable texture the panel keeps the image it had, yet the caller still gets an
    // aspect to lay out with.
    if (texture && texture->texture) UIResources::setImageFromSubTex(panel, texture, mirrorX, false);
    return aspectOf(texture);
}

void play(const eng::Handle<Sound>& sound) {
    if (sound) sound->play();
}

// Clamps before the cast, since a value such as 256 would wrap round to 0 in a byte and make the
// text vanish.
Gwen::Color withAlpha(Gwen::Color colour, int alpha) {
    colour.a = static_cast<unsigned char>(std::max(0, std::min(255, alpha)));
    return colour;
}

// Progress of an animation step, capped at 1 so that a long frame cannot overshoot: 0.3 s into a
// 0.2 s step gives 1, not 1.5.
float fraction(float timer, float duration) { return std::min(1.0f, timer / duration); }

// The label's own colour, as its style set it.
Gwen::Color styleColourOf(Gwen::Controls::Label* label) { return label->GetTextControl()->TextColor(); }

// Uses the control's present width, so it has to be sized first. In bounds 800 wide a control of
// 200 starts 300 from the left edge.
void centreHorizontally(Gwen::Controls::Base* control, const Gwen::Rect& bounds, int y) {
    control->SetPos(bounds.x + (bounds.w - control->Width()) / 2, y);
}

// Sizes a shown label to its text again; true when that changed its size. Text measured before
// its font is ready for the size asked comes out smaller than it is drawn.
bool resized(Gwen::Controls::Label* label) {
    // Hidden labels are skipped; the presentations size theirs at the moment they show them.
    if (label->IsHidden()) return false;
    const int w = label->Width(), h = label->Height();
    label->SizeToContents();
    return label->Width() != w || label->Height() != h;
}

Gwen::Controls::Label* styledLabel(Gwen::Controls::Base* parent, const std::string& name, int alignment) {
    Gwen::Controls::Label* label = new Gwen::Controls::Label(parent, name);
    UIResources::applyStyle(label);
    // Set after the style, so the caller's alignment has the last word.
    label->SetAlignment(alignment);
    return label;
}

} // namespace

// --- Payouts

GoalPayoutMap groupPayouts(const GameContract::RewardInfoSeq& rewards, const std::string& localPlayerId,
                           const std::function<bool(const std::string&, std::string&)>& goalText) {
    // Groups the rewards by what earned them, one payout with a heading for each. The source
    // decides the group, the reward id tells a level unlock apart, and the order value later sorts
    // the payouts. Rewards from sources that cannot be explained to the player are logged and
    // dropped.
    static const std::string levelPrefix("level.");
    static const std::string goalPrefix("goal.");
    GoalPayoutMap payouts;
    for (const GameContract::RewardInfoPtr& reward : rewards) {
        const std::string& source = reward->source;
        if (startsWith(source, levelPrefix)) {
            // A level source covers two cases: the reward is itself a level, which makes it an
            // unlock, or it is anything else earned by finishing the level.
            const bool unlock = startsWith(reward->reward, levelPrefix);
            // Another player's level unlock is theirs alone.
            if (unlock && reward->playerId != localPlayerId) continue;
            // Unlocks share the empty key, which no accepted source can have. If "level.a" pays
            // out both "level.b" and some coins, the unlock goes under the empty key and the coins
            // under "level.a", each with its own heading.
            GoalPayout& payout = payouts[unlock ? std::string() : source];
            payout.text = unlock ? "Next level unlocked!" : "Complete the level.";
            payout.order = unlock ? GoalPayout::NextLevelUnlocked : GoalPayout::LevelCompleted;
            payout.rewards.push_back(reward);
            continue;
        }
        if (startsWith(source, goalPrefix)) {
            // Lives, coins and XP that other players got for a goal are left out, while their
            // items are kept and shown.
            if (reward->reward.empty() && reward->playerId != localPlayerId) continue;
            // The description is looked up once for each goal, and before the map is indexed:
            // operator[] would otherwise leave an empty payout behind for a goal that turns out to
            // be unknown.
            if (!payouts.count(source)) {
                std::string text;
                if (!goalText(source, text)) {
                    ENG_LOG_WARN(endGamePanelLogger, "Received a reward with an unknown goal \"%s\"", source);
                    continue;
                }
                GoalPayout& payout = payouts[source];
                payout.text = text;
                payout.order = GoalPayout::GoalReward;
            }
            payouts[source].rewards.push_back(reward);
            continue;
        }
        // Whatever is neither a level nor a goal has to be one of the known collections.
        if (!isCollection(source)) {
            ENG_LOG_WARN(endGamePanelLogger, "Received a reward for an unknown source \"%s\"", source);
            continue;
        }
        GoalPayout& payout = payouts[source];
        payout.text = "Complete the " + source;
        payout.order = GoalPayout::CollectionReward;
        payout.rewards.push_back(reward);
    }
    return payouts;
}

// --- Labels

StatsLabel::StatsLabel(Gwen::Controls::Base* parent, const std::string& name) : Gwen::Controls::Label(parent, name) {
    UIResources::applyStyle(this);
    SetText("");
    SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
    // The toolkit lists the edges top, bottom, left, right.
    SetPadding(Gwen::Padding(2, 2, 5, 5));
}

// Gives the label the size of its text plus scaled padding on all four sides. A text of 40 x 16
// with 5 at each side and 2 above and below becomes 50 x 20.
void StatsLabel::SizeToContents() {
    Gwen::Controls::Label::SizeToContents();
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    SetSize(TextWidth() + p.left + p.right, TextHeight() + p.top + p.bottom);
}

SimpleHeader::SimpleHeader(MenuSkin* skin, Gwen::Controls::Base* parent)
    : StatsLabel(parent, "HeaderLabel"), menuSkin(skin) {}

void SimpleHeader::RenderUnder(Gwen::Skin::Base*) {
    // The same frame that StatsPanel draws behind its column headers.
    menuSkin->drawFrame(GetRenderBounds(), ButtonGreen + 2, MenuSkin::white());
}

// --- Statistics

const Gwen::Color StatsPanel::LOCAL_NAME(255, 216, 0, 255);
// Also given to each figure that ties for the best.
const Gwen::Color StatsPanel::BEST_VALUE(171, 230, 69, 255);

StatsPanel::StatsPanel(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "StatsPanel"), menuSkin(skin) {
    SetPadding(Gwen::Padding(10, 10, 10, 10));
    cornerLabel = new StatsLabel(this, "FieldNameLabel");
    cornerLabel->SetText("PLAYER");
}

// Brings the labels into line with a new table: surplus ones are deleted, missing ones added and
// the rest reused with new text. It can therefore be called again with a table of another size.
// Sizes and positions are left to fitToWidth and Layout.
void StatsPanel::setStats(const GameContract::LevelStatsPtr& stats, const std::string& localPlayerId) {
    const Ice::StringSeq& names = stats->statNames;
    // Only the rows and columns the table has room for: the rest of the server's figures are
    // not shown.
    const size_t players = std::min<size_t>(stats->players.size(), ROWS);
    // Counted apart from the players, since the server's two lists need not be equally long.
    const size_t rows = std::min<size_t>(stats->statValues.size(), ROWS);

    std::vector<int> best(names.size());
    for (size_t j = 0; j < names.size(); ++j) {
        const bool smallest = names[j] == DEATHS_STAT;
        // Starts at the far end of the int range, so the first figure replaces it. Kills of 3, 7
        // and 7 give 7 and mark both; deaths of 2, 0 and 4 give 0.
        best[j] = smallest ? INT_MAX : INT_MIN;
        for (size_t i = 0; i < stats->statValues.size(); ++i) {
            // A row may hold fewer figures than there are names; it then has no say in the missing
            // columns.
            if (j >= stats->statValues[i].size()) continue;
            const int v = stats->statValues[i][j];
            best[j] = smallest ? std::min(best[j], v) : std::max(best[j], v);
        }
    }

    while (columnHeaders.size() > names.size()) {
        // Deleted before the pointer leaves the vector; the deleted label also drops out of the
        // panel's children.
        delete columnHeaders.back();
        columnHeaders.pop_back();
    }
    for (size_t j = 0; j < names.size(); ++j) {
        if (j == columnHeaders.size()) {
            columnHeaders.push_back(new StatsLabel(this, "FieldNameLabel"));
            columnHeaders.back()->SetAlignment(Gwen::Pos::Right | Gwen::Pos::CenterV);
        }
        columnHeaders[j]->SetText(toUpper(names[j]));
    }

    while (rowHeaders.size() > players) {
        delete rowHeaders.back();
        rowHeaders.pop_back();
    }
    for (size_t i = 0; i < players; ++i) {
        if (i == rowHeaders.size()) {
            rowHeaders.push_back(new StatsLabel(this, "PlayerNameLabel"));
            rowHeaders.back()->SetPadding(Gwen::Padding(5, 5, 5, 5));
        }
        const std::string& id = stats->players[i];
        rowHeaders[i]->SetText(shortNameOf(nullptr, id));
        // In Gwen a colour override with alpha 0 counts as none, so the other players' names go
        // back to their style's colour, even on a label that was the local player's before.
        rowHeaders[i]->SetTextColorOverride(id == localPlayerId ? LOCAL_NAME : Gwen::Color(0, 0, 0, 0));
    }

    while (values.size() > rows) {
        // The labels go first: dropping the inner vector alone would leave them as children of the
        // panel, still drawn.
        for (StatsLabel* label : values.back()) delete label;
        values.pop_back();
    }
    // Only grows here, since longer lists were cut above. New rows start empty and get their
    // labels below.
    values.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        std::vector<StatsLabel*>& row = values[i];
        const std::vector<int>& figures = stats->statValues[i];
        while (row.size() > figures.size()) {
            delete row.back();
            row.pop_back();
        }
        for (size_t j = 0; j < figures.size(); ++j) {
            if (j == row.size()) {
                row.push_back(new StatsLabel(this, "StatValueLabel"));
                row.back()->SetAlignment(Gwen::Pos::Right | Gwen::Pos::CenterV);
                // Right only: a figure keeps its distance from the row frame's edge.
                row.back()->SetPadding(Gwen::Padding(0, 0, 0, 5));
            }
            row[j]->SetText(std::to_string(figures[j]));
            // A row with more figures than there are names has no best value for the extra
            // columns; the index check comes before the access.
            const bool isBest = j < best.size() && figures[j] == best[j];
            row[j]->SetTextColorOverride(isBest ? BEST_VALUE : Gwen::Color(0, 0, 0, 0));
        }
    }
    Invalidate();
}

// Measures every label, derives one shared width for the figure columns and gives the names what
// is left. EndGameResults::Layout calls it before the panel's own Layout, which reads the sizes
// set here.
void StatsPanel::fitToWidth(int width) {
    const float scale = GetScale();
    const int gap = scaled(5, scale);
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    cornerLabel->SizeToContents();
    cornerWidth = cornerLabel->Width();
    headerHeight = cornerLabel->Height();
    for (StatsLabel* header : columnHeaders) {
        header->SizeToContents();
        headerHeight = std::max(headerHeight, header->Height());
    }
    // A column is as wide as its header needs too: a name wider than the figures and "PLAYER"
    // ("DEATHS" in the sample font) ran over its label's left padding, up to the column before.
    columnWidth = cornerWidth;
    for (StatsLabel* header : columnHeaders) columnWidth = std::max(columnWidth, header->Width());
    rowHeight = 0;
    for (size_t i = 0; i < values.size() && i < ROWS; ++i) {
        for (StatsLabel* value : values[i]) {
            value->SizeToContents();
            columnWidth = std::max(columnWidth, value->Width());
            rowHeight = std::max(rowHeight, value->Height());
        }
    }
    // A width smaller than the padding counts as no room at all.
    const int inner = std::max(0, width - pad.left - pad.right);
    // With a width of 400, padding of 10 on each side and four columns of 60, the names get 380 -
    // 240 = 140.
    nameColumnWidth = inner - columnWidth * static_cast<int>(columnHeaders.size());
    nameHeight = 0;
    for (StatsLabel* name : rowHeaders) {
        name->SizeToContents();
        nameHeight = std::max(nameHeight, name->Height());
    }
    // One height for all rows, taken from the taller of figures and names.
    rowHeight = std::max(rowHeight, nameHeight);
    // The corner label is made as wide as the name column, because Layout starts the headers and
    // the figures at its right edge.
    cornerLabel->SetSize(nameColumnWidth, headerHeight);
    for (StatsLabel* header : columnHeaders) header->SetSize(columnWidth, headerHeight);
    for (StatsLabel* name : rowHeaders) name->SetSize(nameColumnWidth, nameHeight);
    for (std::vector<StatsLabel*>& row : values)
        for (StatsLabel* value : row) value->SetSize(columnWidth, rowHeight);
    // Room for four rows is reserved however many players there are. With a header of 20, rows of
    // 24, gaps of 5 and padding of 10 the height is 20 + 20 + 96 + 20 = 156.
    SetSize(width, headerHeight + 4 * gap + 4 * rowHeight + pad.top + pad.bottom);
}

void StatsPanel::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    const int gap = scaled(5, GetScale());
    // The header and row rectangles are kept for RenderUnder, which draws the frames behind the
    // labels.
    headerRect = Gwen::Rect(inner.x, inner.y, inner.w, headerHeight);
    cornerLabel->SetPos(inner.x, inner.y);
    int x = inner.x + cornerLabel->Width();
    for (StatsLabel* header : columnHeaders) {
        header->SetPos(x, inner.y);
        x += header->Width();
    }
    const int top = cornerLabel->Bottom() + gap;
    // Every row gets a rectangle, also one without a player, so the table's frame keeps its shape
    // for a small group.
    for (int i = 0; i < ROWS; ++i) rowRects[i] = Gwen::Rect(inner.x, top + i * (rowHeight + gap), inner.w, rowHeight);
    int y = top;
    for (StatsLabel* name : rowHeaders) {
        name->SetPos(inner.x, y);
        y = name->Bottom() + gap;
    }
    for (size_t i = 0; i < values.size() && i < ROWS; ++i) {
        // Each row starts again at the right edge of the name column and moves on by the figures'
        // shared width, which keeps them under their headers.
        int vx = cornerLabel->Right();
        for (StatsLabel* value : values[i]) {
            value->SetPos(vx, rowRects[i].y);
            vx += value->Width();
        }
    }
}

void StatsPanel::RenderUnder(Gwen::Skin::Base*) {
    // Drawn from back to front: the panel's frame would cover the header and the rows if it came
    // later.
    menuSkin->drawFrame(GetRenderBounds(), FrameInner, MenuSkin::white());
    menuSkin->drawFrame(headerRect, ButtonGreen + 2, MenuSkin::white());
    for (const Gwen::Rect& row : rowRects) menuSkin->drawFrame(row, FrameGoalDescription, MenuSkin::white());
}

// --- Goals

GoalItem::GoalItem(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "GoalItem"), menuSkin(skin) {
    SetPadding(Gwen::Padding(3, 3, 10, 10));
    icon = new Gwen::Controls::ImagePanel(this, "Icon");
    badge = new Gwen::Controls::ImagePanel(this, "Badge");
    description = styledLabel(this, "DescriptionLabel", Gwen::Pos::Left | Gwen::Pos::Top);
    description->SetText("");
    score = styledLabel(this, "ScoreLabel", Gwen::Pos::Left | Gwen::Pos::Top);
    score->SetText("");
    // A new item starts as an empty slot, with its picture and texts hidden.
    setGoal(eng::Handle<Goal>());
}

void GoalItem::setGoal(const eng::Handle<Goal>& goal) {
    if (goal) {
        // Completed during the level, or so reported by the level's final goal states.
        completed = goal->completed || goal->resultShown;
        const eng::Handle<GoalCGO>& definition = goal->getDefinition();
        // Every goal shown has a definition: a missing one is the engine's null-handle failure.
        const std::string iconName = eng::Handle<GoalCGO>(definition)->rewardIconName;
        // The gift icon serves a goal that names no icon, and is passed as the second choice for
        // one that does.
        iconAspect = showTexture(icon, TextureAtlas::getTexture(iconName.empty() ? "icon.goal.gift" : iconName, "icon.goal.gift"));
        badgeAspect = showTexture(badge, TextureAtlas::getTexture(completed ? "icon.goal.success" : "icon.goal.fail", ""));
        description->SetText(goal->getDescription());
        score->SetText(goal->text);
        icon->Show();
        badge->Show();
        description->Show();
        score->Show();
    } else {
        // An item is reused for other results, so an empty slot must not keep the last goal's
        // state.
        completed = false;
        icon->Hide();
        badge->Hide();
        description->SetText("");
        score->SetText("");
        description->Hide();
        score->Hide();
    }
    Invalidate();
}

// Works out the sizes of one goal row for a given width. The icon and the badge are measured in
// text lines, so they grow with the font; the description wraps only when it is too long. Layout
// then places the parts without sizing them again.
void GoalItem::fitToWidth(int width) {
    const float scale = GetScale();
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    description->SetWrap(false);
    // A copy, because the label's text is replaced for the measurement below.
    const std::string text = description->GetText();
    // One letter gives the height of a single line, whatever the length or wrapping of the real
    // text. With a line of 20 the icon is 40 high and the badge 20.
    description->SetText("X");
    description->SizeToContents();
    const int t = description->TextHeight();
    description->SetText(text);
    const int iconHeight = 2 * t;
    const int badgeHeight = t;
    icon->SetSize(static_cast<int>(iconHeight * iconAspect), iconHeight);
    badge->SetSize(static_cast<int>(badgeHeight * badgeAspect), badgeHeight);
    // The badge overlaps the icon and sticks out by a third of its width. In 300 with padding of
    // 10 at each side, an icon of 40 and a badge of 20 leave 300 - 20 - (6 + 5 + 40) = 229 for the
    // text.
    const int room = width - pad.left - pad.right - (badge->Width() / 3 + scaled(5, scale) + icon->Width());
    description->SizeToContents();
    if (description->Width() > room) {
        // The width has to be fixed before wrapping is turned on, since the wrapped height
        // measured next depends on it.
        description->SetWidth(std::max(0, room));
        description->SetWrap(true);
        description->SizeToContents();
    }
    score->SetWrap(false);
    score->SizeToContents();
    // The taller side decides: icon with the badge's overhang, or description with the score under
    // it.
    const int height = std::max(iconHeight + badgeHeight / 3, score->Height() + description->Height());
    SetSize(width, height + pad.top + pad.bottom);
}

void GoalItem::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    icon->SetPos(inner.x, inner.y);
    // Two thirds of the badge lie over the icon's lower right corner; the other third is the
    // overhang that fitToWidth left room for.
    badge->SetPos(icon->Right() - badge->Width() * 2 / 3, icon->Bottom() - badge->Height() * 2 / 3);
    description->SetPos(badge->Right() + scaled(5, GetScale()), inner.y);
    score->SetPos(description->X(), description->Bottom());
}

void GoalItem::RenderUnder(Gwen::Skin::Base*) {
    // A hidden icon marks an empty slot, which gets the neutral frame rather than the one for a
    // failed goal.
    const int frame = icon->IsHidden() ? FrameGoalDescription
                      : completed       ? FrameGoalDescriptionSuccess
                                        : FrameGoalDescriptionFail;
    menuSkin->drawFrame(GetRenderBounds(), frame, MenuSkin::white());
}

GoalsPanel::GoalsPanel(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "GoalsPanel"), menuSkin(skin) {
    SetPadding(Gwen::Padding(10, 10, 10, 10));
    header = new SimpleHeader(skin, this);
    header->SetText("GOALS");
    // All rows are made once and stay; setGoals fills or empties them.
    for (GoalItem*& item : items) item = new GoalItem(skin, this);
}

void GoalsPanel::setGoals(const LevelGoals& goals) {
    // The map is ordered by id already; goals beyond the panel's four rows are not shown.
    auto it = goals.begin();
    for (GoalItem* item : items) {
        // Rows left over after the last goal are emptied, so no goal of an earlier level remains.
        if (it != goals.end()) {
            item->setGoal(it->second);
            ++it;
        } else {
            item->setGoal(eng::Handle<Goal>());
        }
    }
    Invalidate();
}

// Fits every item to the padded width first, because an item's height depends on how its
// description wraps. The panel's height is then the header plus a gap and an item for each row,
// plus padding.
void GoalsPanel::fitToWidth(int width) {
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int gap = scaled(5, GetScale());
    header->SizeToContents();
    int height = header->Height();
    for (GoalItem* item : items) {
        item->fitToWidth(width - pad.left - pad.right);
        height += gap + item->Height();
    }
    SetSize(width, height + pad.top + pad.bottom);
}

void GoalsPanel::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    const int gap = scaled(5, GetScale());
    // The header keeps its measured height and is stretched across the panel, so its frame spans
    // the full row.
    header->SetBounds(inner.x, inner.y, inner.w, header->Height());
    int y = header->Bottom() + gap;
    for (GoalItem* item : items) {
        item->SetPos(inner.x, y);
        y = item->Bottom() + gap;
    }
}

void GoalsPanel::RenderUnder(Gwen::Skin::Base*) { menuSkin->drawFrame(GetRenderBounds(), FrameInner, MenuSkin::white()); }

// --- Level tooltip

LevelToolTip::Content::Content(MenuSkin* skin, LevelToolTip* parent)
    : Gwen::Controls::Base(parent, ""), menuSkin(skin) {
    SetPadding(Gwen::Padding(10, 10, 10, 10));
}

void LevelToolTip::Content::RenderUnder(Gwen::Skin::Base*) {
    menuSkin->drawFrame(GetRenderBounds(), FramePopupGreen, MenuSkin::white());
}

LevelToolTip::LevelToolTip(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "LevelToolTip"), menuSkin(skin) {
    content = new Content(skin, this);
    picture = new Gwen::Controls::ImagePanel(content, "Picture");
    title = new LevelTitle(content);
}

// Expects a level: its two names are read without a check. The texture may be missing, in which
// case the picture's cell is square.
void LevelToolTip::setLevel(const eng::Handle<LevelCGO>& level, const eng::Handle<eng::SubTex>& texture) {
    pictureAspect = showTexture(picture, texture);
    title->setText(level->levelName, level->levelSubName);
    Invalidate();
}

void LevelToolTip::layoutContent(Gwen::Controls::Base* panel) {
    const float s = panel->GetScale();
    const Gwen::Padding pad = UIResources::getScaledPadding(panel);
    const int w = scaled(80, s);
    // A picture of 80 with aspect 2 is 40 high; an aspect of 0 or less falls back to a square.
    const int h = pictureAspect > 0.0f ? static_cast<int>(w / pictureAspect) : w;
    picture->SetBounds(pad.left, pad.top, w, h);
    // The width goes in before the title's height is read for centring it beside the picture. At
    // scale 1 the title gets 240, and the whole content is 240 + 80 + 10 plus padding wide.
    title->setWidth(3 * w);
    title->SetBounds(picture->Right() + scaled(10, s), pad.top + (h - title->Height()) / 2, 3 * w, title->Height());
    panel->SetSize(title->Width() + w + scaled(10, s) + pad.left + pad.right, h + pad.top + pad.bottom);
}

void LevelToolTip::Layout(Gwen::Skin::Base*) {
    layoutContent(content);
    content->SetPos(0, 0);
    // The tip takes its content's size and tells its parent only when that size changed; telling
    // it each time would set off a new layout every frame.
    if (Width() != content->Width() || Height() != content->Height()) {
        SetSize(content->Width(), content->Height());
        if (GetParent()) GetParent()->Invalidate();
    }
}

// --- Reward items

RewardItem::RewardItem(const std::string& playerId, const std::string& text, const eng::Handle<eng::SubTex>& texture,
                       Gwen::Controls::Base* parent)
    : Gwen::Controls::Rectangle(parent, "RewardItem") {
    // Transparent: the strip's frame shows through between picture and texts.
    SetColor(Gwen::Color(0, 0, 0, 0));
    playerName = styledLabel(this, "PlayerNameLabel", Gwen::Pos::Center);
    playerName->SetText(shortNameOf(nullptr, playerId));
    rewardName = styledLabel(this, "RewardNameLabel", Gwen::Pos::Center);
    rewardName->SetWrap(true);
    rewardName->SetText(text);
    picture = new Gwen::Controls::ImagePanel(this, "Picture");
    aspect = showTexture(picture, texture);
    // The texts are drawn over the picture where they meet it.
    picture->SendToBack();
    // Items are made while the panel is already on screen, after its own scaling, so each one has
    // to scale itself.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

void RewardItem::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    playerName->SizeToContents();
    const int nameHeight = playerName->Height();
    // Two lines are kept for the reward's name even when it needs one, so the pictures of
    // neighbouring items line up.
    rewardName->SetBounds(inner.x, inner.y, inner.w, 2 * playerName->TextHeight());
    playerName->SetBounds(inner.x, inner.y + inner.h - nameHeight, inner.w, nameHeight);
    // The picture takes the height between the two texts. With 108 inside, a player label of 20
    // and text lines of 16 it gets 108 - 20 - 32 = 56.
    const int h = std::max(0, playerName->Y() - rewardName->Bottom());
    const int w = static_cast<int>(h * aspect);
    picture->SetBounds(inner.x + (inner.w - w) / 2, rewardName->Bottom(), w, h);
}

// --- Presentations

GoalPresentation::GoalPresentation(RewardsPanel* owner, const std::string& text, Gwen::Controls::Base* canvas)
    : Gwen::Controls::Rectangle(canvas, "GoalPresentation"), owner(owner) {
    // Fills the canvas, its parent, so the darkening covers the whole GUI and not just the strip.
    SetDock(Gwen::Pos::Fill);
    SetColor(Gwen::Color(0, 0, 0, 0));
    label = styledLabel(this, "GoalDescriptionLabel", Gwen::Pos::Center);
    label->SetText(text);
    label->SizeToContents();
    label->Hide();
    // Kept because the fades overwrite the label's colour; each step starts from this one and
    // changes only the alpha.
    labelColour = styleColourOf(label);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    // Measured again, since the scale applied just before changes the text's size.
    label->SizeToContents();
    // The updater calls think each frame until it returns true.
    Gwen::Anim::Add(this, new UpdaterThink<GoalPresentation>());
}

void GoalPresentation::placeLabel() {
    const Gwen::Rect& r = GetRenderBounds();
    // A third of the free height goes above the text, leaving the middle to the rewards: in a
    // height of 900 a label of 60 starts at 280.
    centreHorizontally(label, r, r.y + (r.h - label->Height()) / 3);
}

void GoalPresentation::Think() {
    // Catches a font that becomes ready late: the text grows and has to be centred again. This is
    // the toolkit's per-frame call, separate from think, which runs the states.
    if (resized(label)) placeLabel();
}

// Asks the goal to fade out and has an effect once. In state 4 think no longer runs, so a new
// updater is needed to carry on from state 5. In an earlier state the flag is enough: state 3
// reads it and skips the wait.
void GoalPresentation::close() {
    if (closing) return;
    closing = true;
    if (state == 4) {
        state = 5;
        Gwen::Anim::Add(this, new UpdaterThink<GoalPresentation>());
    }
}

// Steps through the states by time: a pause of 0.5 s, darkening, text in, rewards, text out,
// lightening and a last pause. State 4 is a halt without an updater, ended by close. Subtracting a
// step's duration instead of zeroing the timer carries the rest of a long frame into the next
// step.
bool GoalPresentation::think(float dt) {
    // The strip has let go of this presentation, so all that remains is to delete it.
    if (!owner) {
        DelayedDelete();
        return true;
    }
    timer += dt;
    switch (state) {
    case 0:
        if (timer >= 0.5f) {
            timer -= 0.5f;
            state = 1;
        }
        break;
    case 1:
        SetColor(Gwen::Color(0, 0, 0, static_cast<unsigned char>(fraction(timer, 0.15f) * DARKENING_ALPHA)));
        if (timer >= 0.15f) {
            timer -= 0.15f;
            state = 2;
            play(UIResources::rewardPresentSound);
        }
        break;
    case 2: {
        if (label->IsHidden()) {
            label->Show();
            label->SizeToContents();
            placeLabel();
        }
        label->SetTextColor(withAlpha(labelColour, static_cast<int>(fraction(timer, 0.2f) * 255)));
        if (timer >= 0.2f) {
            timer -= 0.2f;
            state = 3;
        }
        break;
    }
    case 3:
        if (closing) {
            state = 5;
            break;
        }
        // The darkened screen and the text stay while the payout's rewards play over them.
        state = 4;
        // State 4 is set before this call because the call may close this goal at once, when none
        // of its rewards can be shown. close then finds state 4 and adds a new updater, while
        // returning true ends the present one.
        owner->showNextReward();
        return true;
    case 4:
        return true;
    case 5:
        label->SetTextColor(withAlpha(labelColour, static_cast<int>((1.0f - fraction(timer, 0.2f)) * 255)));
        if (timer >= 0.2f) {
            timer -= 0.2f;
            state = 6;
        }
        break;
    case 6:
        SetColor(Gwen::Color(0, 0, 0, static_cast<unsigned char>((1.0f - fraction(timer, 0.15f)) * DARKENING_ALPHA)));
        if (timer >= 0.15f) {
            timer -= 0.15f;
            state = 7;
        }
        break;
    case 7:
        if (timer >= 0.2f) {
            timer -= 0.2f;
            state = FINAL_STATE;
        }
        break;
    default:
        break;
    }
    // Once the strip has no more work, the presentation ends early from whatever step it is in.
    if (state != FINAL_STATE && owner->hasWork()) return false;
    RewardsPanel* strip = owner;
    // Cleared before the callback, so a further think on this object only deletes it and cannot
    // ask for the next goal twice.
    owner = nullptr;
    DelayedDelete();
    strip->showNextGoal();
    return true;
}

RewardPresentation::RewardPresentation(RewardsPanel* owner, const std::string& playerId, const std::string& rewardId,
                                       const std::string& text, const eng::Handle<eng::SubTex>& texture, int count,
                                       bool local, Gwen::Controls::Base* canvas)
    : Gwen::Controls::Rectangle(canvas, "RewardPresentation"), owner(owner), playerId(playerId), rewardId(rewardId),
      text(text), texture(texture), count(count), local(local) {
    SetDock(Gwen::Pos::Fill);
    SetColor(Gwen::Color(0, 0, 0, 0));
    playerName = styledLabel(this, "PlayerNameLabel", Gwen::Pos::Center);
    playerName->SetText(nameOf(nullptr, playerId));
    playerName->Hide();
    rewardName = styledLabel(this, "RewardNameLabel", Gwen::Pos::Center);
    rewardName->SetText(text);
    rewardName->Hide();
    picture = new Gwen::Controls::ImagePanel(this, "Picture");
    aspect = showTexture(picture, texture);
    picture->Hide();
    // The styled colours are the base for every fade step below.
    playerColour = styleColourOf(playerName);
    rewardColour = styleColourOf(rewardName);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    playerName->SizeToContents();
    rewardName->SizeToContents();
    Gwen::Anim::Add(this, new UpdaterThink<RewardPresentation>());
}

// Places the two names around a band 96 units high in the middle, which the picture fills while it
// rests. At scale 1 in a height of 900 the band runs from 402 to 498, the reward's name ends at
// 392 and the player's begins at 508.
void RewardPresentation::placeLabels() {
    const float s = GetScale();
    const Gwen::Rect& r = GetRenderBounds();
    centreHorizontally(rewardName, r,
                       r.y + static_cast<int>((r.h - 96 * s) / 2) - rewardName->Height() - scaled(10, s));
    centreHorizontally(playerName, r, r.y + static_cast<int>((r.h + 96 * s) / 2) + scaled(10, s));
}

void RewardPresentation::Think() {
    // Both results are stored first; joined in one condition, a change in the first label would
    // skip measuring the second.
    const bool reward = resized(rewardName);
    const bool player = resized(playerName);
    if (reward || player) placeLabels();
}

// The picture flies in, rests for 2 s and shrinks away while the names fade with it. Only a
// presentation that runs to its end leaves an item in the strip; in either case the strip is asked
// for the next reward.
bool RewardPresentation::think(float dt) {
    if (!owner) {
        DelayedDelete();
        return true;
    }
    timer += dt;
    const float s = GetScale();
    const Gwen::Rect& r = GetRenderBounds();
    auto placePicture = [&](int height) {
        const int width = static_cast<int>(height * aspect);
        picture->SetBounds(r.x + (r.w - width) / 2, r.y + (r.h - height) / 2, width, height);
    };
    switch (state) {
    case 0:
        // The first two states each last one frame and zero the timer, so a slow frame while
        // creating the controls takes nothing from the animation.
        timer = 0.0f;
        state = 1;
        break;
    case 1:
        timer = 0.0f;
        state = 2;
        play(UIResources::rewardPresentSound);
        break;
    case 2: {
        const float a = fraction(timer, 0.2f);
        const float k = 1.0f - a;
        // The picture shrinks from 256 to 96 units as it fades in: halfway, a and k are 0.5 and it
        // is 176 high.
        placePicture(static_cast<int>(s * (96 + 160 * k)));
        picture->SetDrawColor(Gwen::Color(255, 255, 255, static_cast<unsigned char>(a * 255)));
        picture->Show();
        const int alpha = static_cast<int>(a * 255);
        rewardName->SetTextColor(withAlpha(rewardColour, alpha));
        playerName->SetTextColor(withAlpha(playerColour, alpha));
        // The names are shown after their first, nearly transparent colour is set, so they do not
        // flash at full strength. They are sized here because Think passes over hidden labels.
        if (rewardName->IsHidden() || playerName->IsHidden()) {
            rewardName->Show();
            playerName->Show();
            rewardName->SizeToContents();
            playerName->SizeToContents();
            placeLabels();
        }
        if (timer >= 0.2f) {
            timer -= 0.2f;
            state = 3;
        }
        break;
    }
    case 3:
        if (timer >= 2.0f) {
            timer -= 2.0f;
            state = 4;
        }
        break;
    case 4: {
        const float a = fraction(timer, 0.2f);
        // Shrinks from 96 to 16 units while fading out.
        placePicture(static_cast<int>(s * (96 - 80 * a)));
        const int alpha = static_cast<int>((1.0f - a) * 255);
        picture->SetDrawColor(Gwen::Color(255, 255, 255, static_cast<unsigned char>(alpha)));
        rewardName->SetTextColor(withAlpha(rewardColour, alpha));
        playerName->SetTextColor(withAlpha(playerColour, alpha));
        if (timer >= 0.2f) {
            timer -= 0.2f;
            state = 5;
        }
        break;
    }
    case 5:
        timer = 0.0f;
        state = 6;
        break;
    case 6:
        timer = 0.0f;
        state = FINAL_STATE;
        break;
    default:
        break;
    }
    const bool finished = state == FINAL_STATE;
    if (!finished && owner->hasWork()) return false;
    RewardsPanel* strip = owner;
    owner = nullptr;
    DelayedDelete();
    // The item, and with it any lives, is added before the next reward starts. A presentation cut
    // short adds neither.
    if (finished) strip->addRewardItem(playerId, rewardId, text, texture, count, local);
    strip->showNextReward();
    return true;
}

// Also tells the two kinds of amount apart on screen, as both use the same label style.
const Gwen::Color MoneyPresentation::XP_COLOUR(167, 84, 208, 255);
const Gwen::Color MoneyPresentation::COINS_COLOUR(255, 216, 0, 255);

MoneyPresentation::MoneyPresentation(RewardsPanel* owner, const std::string& playerId, int amount, bool xp, bool local,
                                     Gwen::Controls::Base* canvas)
    : Gwen::Controls::Rectangle(canvas, "MoneyPresentation"), owner(owner), amount(amount),
      countDuration(amount / 1000.0f), xp(xp), local(local) {
    SetDock(Gwen::Pos::Fill);
    SetColor(Gwen::Color(0, 0, 0, 0));
    playerName = styledLabel(this, "PlayerNameLabel", Gwen::Pos::Center);
    playerName->SetText(nameOf(nullptr, playerId));
    playerName->Hide();
    title = styledLabel(this, "MoneyTitleLabel", Gwen::Pos::Center);
    title->SetText(xp ? "XP Reward" : "Coins Reward");
    title->Hide();
    value = styledLabel(this, "MoneyValueLabel", Gwen::Pos::Center);
    // Starts with the full amount; count later runs it down to nothing while the totals rise.
    value->SetText(formatNumber(amount, prefix()));
    value->Hide();
    playerColour = styleColourOf(playerName);
    titleColour = styleColourOf(title);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    playerName->SizeToContents();
    title->SizeToContents();
    value->SizeToContents();
    // Kept at its resting size, so the captions placed by this height do not move while the figure
    // zooms.
    valueHeight = value->Height();
    Gwen::Anim::Add(this, new UpdaterThink<MoneyPresentation>());
}

void MoneyPresentation::placeLabels() {
    const float s = GetScale();
    const Gwen::Rect& r = GetRenderBounds();
    centreHorizontally(title, r,
                       r.y + static_cast<int>((r.h - s * valueHeight) / 2) - title->Height() - scaled(10, s));
    centreHorizontally(playerName, r, r.y + static_cast<int>((r.h + s * valueHeight) / 2) + scaled(10, s));
}

void MoneyPresentation::Think() {
    const bool titled = resized(title);
    const bool named = resized(playerName);
    if (titled || named) placeLabels();
    // The figure is centred by itself, apart from the captions, whose places do not depend on its
    // current size.
    if (resized(value)) {
        const Gwen::Rect& r = GetRenderBounds();
        value->SetPos(r.x + (r.w - value->Width()) / 2, r.y + (r.h - value->Height()) / 2);
    }
}

// Moves the amount over in steps derived from elapsed time, at 1000 units a second. For 500 the
// count lasts 0.5 s: at 0.25 s 250 remain and a step of 250 is paid; at 0.375 s 125 remain and the
// step is 125. The last call has nothing remaining and pays the rest, so truncation loses no
// units.
void MoneyPresentation::count() {
    // An amount of 0 has no duration and counts as finished at once, which avoids dividing by
    // zero.
    const float e = countDuration > 0.0f ? std::max(0.0f, std::min(1.0f, timer / countDuration)) : 1.0f;
    const int remaining = static_cast<int>(amount * (1.0f - e));
    const int available = std::max(0, std::min(amount, amount - counted));
    const int step = available - remaining;
    // A frame too short to free a whole unit changes neither text nor totals.
    if (step > 0) {
        value->SetText(formatNumber(remaining, prefix()));
        value->SizeToContents();
        const Gwen::Rect& r = GetRenderBounds();
        value->SetPos(r.x + (r.w - value->Width()) / 2, r.y + (r.h - value->Height()) / 2);
        counted += step;
        // Other players' amounts are played as well, but do not enter this player's totals.
        if (local) {
            if (xp) owner->addXP(step);
            else owner->addCoins(step);
        }
        // Steps come faster than the sound lasts, so it is started again only after it has ended.
        if (UIResources::coinPickUpSound && !UIResources::coinPickUpSound->isPlaying())
            UIResources::coinPickUpSound->play();
    }
    if (counted >= amount) {
        timer = 0.0f;
        state = 5;
    }
}

// Zooms the figure in, holds it for 1.5 s, counts it down and fades everything out, then asks for
// the next reward. Cutting it short leaves the rest of the amount out of the running total.
bool MoneyPresentation::think(float dt) {
    if (!owner) {
        DelayedDelete();
        return true;
    }
    timer += dt;
    const float s = GetScale();
    const Gwen::Rect& r = GetRenderBounds();
    switch (state) {
    case 0:
        timer = 0.0f;
        state = 1;
        break;
    case 1:
        timer = 0.0f;
        state = 2;
        play(UIResources::rewardPresentSound);
        break;
    case 2: {
        const float a = fraction(timer, 0.2f);
        const float k = 1.0f - a;
        value->SetScale(s * k + 1.0f);
        value->SizeToContents();
        value->SetPos(r.x + (r.w - value->Width()) / 2, r.y + (r.h - value->Height()) / 2);
        value->SetTextColor(xp ? XP_COLOUR : COINS_COLOUR);
        value->Show();
        title->SetTextColor(withAlpha(titleColour, static_cast<int>(a * 255)));
        if (title->IsHidden() || playerName->IsHidden()) {
            title->Show();
            playerName->Show();
            title->SizeToContents();
            playerName->SizeToContents();
            placeLabels();
        }
        if (timer >= 0.2f) {
            timer -= 0.2f;
            state = 3;
        }
        break;
    }
    case 3:
        if (timer >= 1.5f) {
            // Zeroed rather than reduced, because count reads the timer as the time since counting
            // began.
            timer = 0.0f;
            state = 4;
        }
        break;
    case 4:
        count();
        break;
    case 5: {
        const int alpha = static_cast<int>((1.0f - fraction(timer, 0.2f)) * 255);
        value->SetTextColor(withAlpha(xp ? XP_COLOUR : COINS_COLOUR, alpha));
        title->SetTextColor(withAlpha(titleColour, alpha));
        playerName->SetTextColor(withAlpha(playerColour, alpha));
        if (timer >= 0.2f) {
            timer -= 0.2f;
            state = 6;
        }
        break;
    }
    case 6:
        timer = 0.0f;
        state = 7;
        break;
    case 7:
        timer = 0.0f;
        state = FINAL_STATE;
        break;
    default:
        break;
    }
    // The hand-over is the same as in the other presentations: the owner is cleared first, then
    // the strip continues.
    if (state != FINAL_STATE && owner->hasWork()) return false;
    RewardsPanel* strip = owner;
    owner = nullptr;
    DelayedDelete();
    strip->showNextReward();
    return true;
}

// --- Rewards strip

RewardsPanel::RewardsPanel(MenuSkin* skin, EndGameResults* owner, Client* client, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "RewardsPanel"), menuSkin(skin), owner(owner), client(client) {
    SetPadding(Gwen::Padding(10, 10, 10, 10));
}

// Replaces whatever was left from earlier results and prepares the queue without starting it; the
// first showNextGoal does that.
void RewardsPanel::setPayouts(const GoalPayoutMap& map, const std::string& localId) {
    clearItems();
    payouts.clear();
    if (currentGoal) {
        currentGoal->close();
        currentGoal = nullptr;
    }
    for (const auto& entry : map) payouts.push_back(entry.second);
    // The queue is taken from its back, so the payout sorted last is presented first. Equal ones
    // keep the map's order in the vector.
    std::stable_sort(payouts.begin(), payouts.end());
    localPlayerId = localId;
}

// Opens the payout at the back of the queue but leaves it there: showNextReward removes it once
// its rewards are used up. With an empty queue the whole sequence is over, and the popup, which
// listens for the event, enables its buttons.
void RewardsPanel::showNextGoal() {
    if (payouts.empty()) {
        if (owner) {
            owner->presentationsDone = true;
            owner->onPresentationsDone.Call(owner);
        }
        return;
    }
    // Made on the canvas, not inside the strip, so that it can cover the whole screen.
    currentGoal = new GoalPresentation(this, payouts.back().text, GetCanvas());
}

// The step every reward presentation calls when it ends. It takes one reward from the current
// payout; when none is left it closes the goal, whose fade-out then leads to the next goal.
void RewardsPanel::showNextReward() {
    currentReward = nullptr;
    currentMoney = nullptr;
    if (payouts.empty()) {
        showNextGoal();
        return;
    }
    GoalPayout& payout = payouts.back();
    if (payout.rewards.empty()) {
        payouts.pop_back();
        if (GoalPresentation* goal = currentGoal) {
            // Forgotten before closing: while it fades, the goal is no longer the current one.
            currentGoal = nullptr;
            goal->close();
        }
        return;
    }
    // Copied before pop_back destroys the element it came from.
    const GameContract::RewardInfoPtr reward = payout.rewards.back();
    payout.rewards.pop_back();
    const bool local = reward->playerId == localPlayerId;
    // One presentation per reward, chosen in this order: item, lives, coins, XP. A record with
    // both 2 lives and 50 coins shows the lives.
    if (!reward->reward.empty()) showItemReward(reward->playerId, reward->reward, local);
    else if (reward->lives >= 1) showLivesReward(reward->playerId, reward->lives, local);
    else if (reward->coins >= 1) showMoneyReward(reward->playerId, reward->coins, false, local);
    else showMoneyReward(reward->playerId, reward->xp, true, local);
}

// The id's prefix selects the definition type, the picture and the text. An item whose definition
// is missing or whose prefix is unknown is logged and passed over.
void RewardsPanel::showItemReward(const std::string& playerId, const std::string& itemId, bool) {
    std::string text;
    eng::Handle<eng::SubTex> picture;
    bool found = false;
    if (startsWith(itemId, "character.")) {
        if (const eng::Handle<CharacterCGO> hero = findDefinition<CharacterCGO>(client, itemId)) {
            picture = TextureAtlas::getTexture(stripNumberSuffix(itemId) + ".crop.02", "");
            text = hero->characterSheet.name;
            found = true;
        } else {
            ENG_LOG_ERROR(endGamePanelLogger, "Failed to get character CGO for id: %s", itemId);
        }
    } else if (startsWith(itemId, "relic.")) {
        if (const eng::Handle<RelicCGO> relic = findDefinition<RelicCGO>(client, itemId)) {
            picture = TextureAtlas::getTexture("relic." + relic->iconName, "relic.tbd");
            text = relic->name;
            found = true;
        } else {
            ENG_LOG_ERROR(endGamePanelLogger, "Failed to get relic CGO for id: %s", itemId);
        }
    } else if (startsWith(itemId, "level.")) {
        if (const eng::Handle<LevelCGO> level = findDefinition<LevelCGO>(client, itemId)) {
            picture = TextureAtlas::getTexture(itemId + ".crop", "relic.tbd");
            text = level->levelName;
            found = true;
        } else {
            ENG_LOG_ERROR(endGamePanelLogger, "Failed to get level CGO for id: %s", itemId);
        }
    } else {
        ENG_LOG_ERROR(endGamePanelLogger, "No reward presentation support for CGO: %s", itemId);
    }
    // Tested by flag rather than by picture: an item with a definition but no texture is still
    // shown. The calls can nest no deeper than the payout has rewards left.
    if (!found) {
        // The sequence goes on with the next reward in the same frame.
        showNextReward();
        return;
    }
    // A count of 0 keeps an item from adding lives later.
    currentReward = new RewardPresentation(this, playerId, itemId, text, picture, 0, false, GetCanvas());
}

void RewardsPanel::showLivesReward(const std::string& playerId, int count, bool local) {
    const eng::Handle<eng::SubTex> picture = TextureAtlas::getTexture("icon.lifeHeart", "");
    // Gives "+1 Life" for one and "+3 Lives" for three.
    const std::string text = "+" + std::to_string(count) + " " + (count == 1 ? "Life" : "Lives");
    // The reward id stays empty, so addRewardItem treats it as a plain item without a tool tip and
    // adds the count to the lives.
    currentReward = new RewardPresentation(this, playerId, std::string(), text, picture, count, local, GetCanvas());
}

void RewardsPanel::showMoneyReward(const std::string& playerId, int amount, bool xp, bool local) {
    currentMoney = new MoneyPresentation(this, playerId, amount, xp, local, GetCanvas());
}

void RewardsPanel::addRewardItem(const std::string& playerId, const std::string& rewardId, const std::string& text,
                                 const eng::Handle<eng::SubTex>& texture, int count, bool local) {
    // A full row is cleared and filled again from the left, so earlier rewards make way for new
    // ones.
    if (items.size() >= static_cast<size_t>(ITEMS_PER_ROW)) clearItems();
    RewardItem* item = nullptr;
    if (startsWith(rewardId, "level.")) {
        item = new RewardItem(playerId, "Next Level", texture, this);
        if (const eng::Handle<LevelCGO> level = findDefinition<LevelCGO>(client, rewardId)) {
            // The tip is a child of the item and is deleted with it.
            LevelToolTip* tip = new LevelToolTip(menuSkin, item);
            tip->setLevel(level, texture);
            item->SetToolTip(tip);
        }
    } else {
        item = new RewardItem(playerId, text, texture, this);
        if (startsWith(rewardId, "relic.")) {
            if (const eng::Handle<RelicCGO> relic = findDefinition<RelicCGO>(client, rewardId)) {
                RelicDetails* tip = new RelicDetails(menuSkin, item);
                tip->setRelic(relic);
                // Laid out once right away, before it is ever shown as a tip.
                tip->Layout(nullptr);
                item->SetToolTip(tip);
            }
        }
    }
    items.push_back(item);
    Invalidate();
    // The total rises when the item appears in the strip, not when the presentation starts.
    if (owner && count > 0 && local) owner->addLives(count);
    play(UIResources::rewardDisplaySound);
}

// Keeps the running total in the results area and sends listeners the new total, not the step.
void RewardsPanel::addCoins(int n) {
    if (!owner) return;
    owner->coinsTotal += n;
    Gwen::Event::Information info;
    info.Integer = owner->coinsTotal;
    owner->onCoinsChanged.CallWithInfo(owner, info);
}

void RewardsPanel::addXP(int n) {
    if (!owner) return;
    // The total began at the XP given to setResults, so the popup's label counts up from there.
    owner->xpTotal += n;
    Gwen::Event::Information info;
    info.Integer = owner->xpTotal;
    owner->onXPChanged.CallWithInfo(owner, info);
}

// Empties the strip and closes the current goal. With forgetOwner it also cuts every tie between
// the strip and its presentations: they are children of the canvas, so they outlive the panel and
// would call back into a deleted strip. Their next think finds no owner and deletes them.
void RewardsPanel::detach(bool forgetOwner) {
    if (forgetOwner) {
        if (currentGoal) {
            // Called before the state is overwritten: for a goal waiting in state 4 it adds the
            // updater again, without which think would not run and the goal would not delete
            // itself.
            currentGoal->close();
            currentGoal->state = GoalPresentation::FINAL_STATE;
            currentGoal->owner = nullptr;
        }
        if (currentReward) {
            currentReward->state = RewardPresentation::FINAL_STATE;
            currentReward->owner = nullptr;
        }
        if (currentMoney) {
            currentMoney->state = MoneyPresentation::FINAL_STATE;
            currentMoney->owner = nullptr;
        }
        currentReward = nullptr;
        currentMoney = nullptr;
        owner = nullptr;
        // A goal still fading out is no longer the current one, yet asks this strip for the next
        // goal when it ends: it forgets the strip too.
        if (Gwen::Controls::Canvas* canvas = GetCanvas()) {
            for (Gwen::Controls::Base* child : canvas->GetChildren()) {
                GoalPresentation* goal = dynamic_cast<GoalPresentation*>(child);
                if (!goal || goal->owner != this) continue;
                goal->state = GoalPresentation::FINAL_STATE;
                goal->owner = nullptr;
            }
        }
    }
    clearItems();
    payouts.clear();
    // After forgetOwner the goal is already closing, so this close does nothing more; otherwise it
    // starts the fade-out.
    if (GoalPresentation* goal = currentGoal) {
        currentGoal = nullptr;
        goal->close();
    }
}

void RewardsPanel::clearItems() {
    for (RewardItem* item : items) {
        // Hidden at once because the deletion comes later, and the item must not be drawn over its
        // successor until then.
        item->Hide();
        item->DelayedDelete();
    }
    items.clear();
}

void RewardsPanel::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    const int gap = scaled(5, GetScale());
    // Cells are sized for a full row, so items keep their width and place as the row fills.
    const int width = (inner.w - (ITEMS_PER_ROW - 1) * gap) / ITEMS_PER_ROW;
    for (size_t k = 0; k < items.size(); ++k)
        items[k]->SetBounds(inner.x + static_cast<int>(k) * (width + gap), inner.y, width, inner.h);
}

void RewardsPanel::RenderUnder(Gwen::Skin::Base*) { menuSkin->drawFrame(GetRenderBounds(), FrameInner, MenuSkin::white()); }

// --- Results area

EndGameResults::EndGameResults(MenuSkin* skin, Gwen::Controls::Base* parent, Client* owner)
    : Gwen::Controls::Base(parent, ""), client(owner) {
    // Taken once, at construction; it decides which rewards count towards the totals and which
    // name is highlighted.
    if (client && client->getSession()) localPlayerId = client->getSession()->getUserName();
    goalsPanel = new GoalsPanel(skin, this);
    statsPanel = new StatsPanel(skin, this);
    rewardsPanel = new RewardsPanel(skin, this, client, this);
    // Layout reads this height back and gives the rest to goals and statistics.
    rewardsPanel->SetHeight(128);
    SetPadding(Gwen::Padding(10, 10, 25, 25));
}

// Distributes the results to the three panels and resets the XP total. The presentations are only
// marked as pending; EndGamePanel::SetHidden starts them when the panel becomes visible.
void EndGameResults::setResults(const GameContract::LevelStatsPtr& stats, const GameContract::RewardInfoSeq& rewards,
                                const LevelGoals& goals, int xpStart) {
    goalsPanel->setGoals(goals);
    statsPanel->setStats(stats, localPlayerId);
    xpTotal = xpStart;
    Gwen::Event::Information info;
    info.Integer = xpTotal;
    onXPChanged.CallWithInfo(this, info);
    presentationsPending = true;
    presentationsDone = false;
    // A local copy, so the lambda carries the client pointer and not this object.
    Client* lookup = client;
    const GoalPayoutMap payouts =
        groupPayouts(rewards, localPlayerId, [lookup](const std::string& id, std::string& text) {
            const eng::Handle<GoalCGO> goal = findDefinition<GoalCGO>(lookup, id);
            // Returning false makes groupPayouts drop the reward and log its source.
            if (!goal) return false;
            text = goal->description;
            return true;
        });
    rewardsPanel->setPayouts(payouts, localPlayerId);
    Invalidate();
    InvalidateChildren(true);
}

void EndGameResults::addLives(int n) {
    livesTotal += n;
    Gwen::Event::Information info;
    info.Integer = livesTotal;
    onLivesChanged.CallWithInfo(this, info);
}

void EndGameResults::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect inner = UIResources::getPaddedBounds(this);
    const int s = scaled(25, GetScale());
    const int h = rewardsPanel->Height();
    rewardsPanel->SetBounds(inner.x, inner.y + inner.h - h, inner.w, h);
    // Inside 900 x 400 at scale 1, with 128 for the strip, the upper area is 400 - 25 - 128 = 247
    // high, and each half is (900 - 25) / 2 = 437 wide.
    const int area = inner.h - s - h;
    const int g = (inner.w - s) / 2;
    // Fitting comes first because it sizes the labels within; the bounds set after it replace the
    // panel's own height, so both halves end level.
    goalsPanel->fitToWidth(g);
    goalsPanel->SetBounds(inner.x, inner.y, g, area);
    statsPanel->fitToWidth(g);
    statsPanel->SetBounds(inner.x + inner.w - g, inner.y, g, area);
}

// --- Popup

EndGamePopup::Content::Content(EndGamePopup* owner) : Gwen::Controls::Base(owner, ""), popup(owner) {}

void EndGamePopup::Content::Layout(Gwen::Skin::Base*) { popup->layoutContent(this); }

EndGamePopup::EndGamePopup(MenuSkin* skin, Gwen::Controls::Base* parent, Client* owner)
    : PopupFrame(skin, parent, ""), client(owner) {
    // The frame's content is replaced by one whose Layout leads back to layoutContent.
    delete content;
    Content* own = new Content(this);
    content = own;
    content->SetMargin(skin->popupMargin);
    content->SetPadding(Gwen::Padding(10, 10, 25, 25));
    titleLabel = styledLabel(content, "TitleLabel", Gwen::Pos::Center);
    titleLabel->SetText("");
    descriptionLabel = styledLabel(content, "DescriptionLabel", Gwen::Pos::CenterH | Gwen::Pos::Top);
    descriptionLabel->SetWrap(true);
    descriptionLabel->SetText("");
    const eng::Handle<eng::SubTex> star = TextureAtlas::getTexture("icon.goal.stars", "");
    leftStar = new Gwen::Controls::ImagePanel(content, "Star");
    starAspect = showTexture(leftStar, star);
    rightStar = new Gwen::Controls::ImagePanel(content, "Star");
    // Mirrored, so the two stars frame the title symmetrically. One aspect serves both.
    showTexture(rightStar, star, true);
    results = new EndGameResults(skin, content, client);
    xpLabel = new XPLabel(content, "XPLabel");
    leftButton = new StandardButton(skin, content, "StandardButton");
    leftButton->SetText("Main Menu");
    leftButton->SetToggleState(true);
    rightButton = new StandardButton(skin, content, "StandardButton");
    rightButton->SetText("Next Level");
    rightButton->SetToggleState(true);
    // The results area reports upwards through events: each XP step updates the label, and the end
    // of the presentations frees the buttons.
    results->onXPChanged.AddInfoNoData(this, &EndGamePopup::OnXPChanged);
    results->onPresentationsDone.AddVoid(this, &EndGamePopup::updateButtons);
    leftButton->pressEvent.AddVoid(this, &EndGamePopup::OnLeftPressed);
    rightButton->pressEvent.AddVoid(this, &EndGamePopup::OnRightPressed);
    Hide();
}

namespace {

// Measures the text of every label under the control again; true when any came out another size.
bool textRemeasured(Gwen::Controls::Base* control) {
    bool changed = false;
    Gwen::Controls::Label* label = dynamic_cast<Gwen::Controls::Label*>(control);
    // A wrapped label's measure follows the width its layout gives it: not a sign of a new font.
    if (label && !label->Wrap()) {
        Gwen::ControlsInternal::Text* text = label->GetTextControl();
        const int w = text->Width(), h = text->Height();
        text->RefreshSize();
        changed = text->Width() != w || text->Height() != h;
    }
    // The recursive call stands first, so every child is measured even after a change was found;
    // the other way round, the rest would be skipped.
    for (Gwen::Controls::Base* child : control->GetChildren()) changed = textRemeasured(child) || changed;
    return changed;
}

} // namespace

void EndGamePopup::Think() {
    // The whole popup is laid out again, its labels sized anew.
    if (textRemeasured(content)) {
        // Happens when a font becomes ready for a size after the labels were measured, so that
        // texts already placed get their proper room.
        Invalidate();
        InvalidateChildren(true);
    }
}

void EndGamePopup::OnLeftPressed() { onMainMenu.Call(this); }

void EndGamePopup::OnRightPressed() { onNextLevel.Call(this); }

void EndGamePopup::setLevel(const eng::Handle<LevelCGO>& definition) {
    level = definition;
    titleLabel->SetText("YOU WIN!");
    // Without a definition the description is empty, and the title still appears.
    descriptionLabel->SetText(definition ? definition->conclusionMessage : std::string());
    Invalidate();
    InvalidateChildren(true);
}

// Fills the popup and decides what the buttons wait for. Without a next level the right button is
// hidden and nothing is waited for; with one, the "Loading" text runs until onNextLevelReady.
void EndGamePopup::setResults(const GameContract::LevelStatsPtr& stats, const GameContract::RewardInfoSeq& rewards,
                              const LevelGoals& goals, const std::string& nextLevelId, int xpStart) {
    xpLabel->setValue(xpStart);
    xpLabel->sizeToContents();
    rightButton->SetHidden(nextLevelId.empty());
    setNextLevelReady(nextLevelId.empty());
    results->setResults(stats, rewards, goals, xpStart);
    // A player alone has no group to leave; a table with no players at all counts as alone too.
    leftButton->SetText(stats->players.size() < 2 ? "Main Menu" : "Leave Group");
    Invalidate();
    InvalidateChildren(true);
}

void EndGamePopup::setNextLevelReady(bool ready) {
    nextLevelReady = ready;
    if (ready) {
        rightButton->SetText("Next Level");
    } else if (!loadingRunning) {
        // The running flag keeps a repeated call from adding a second updater. A frame of -1
        // matches no index, so the first think sets a text.
        rightButton->SetText("Loading");
        Gwen::Anim::Add(this, new UpdaterThink<EndGamePopup>());
        loadingRunning = true;
        loadingFrame = -1;
        loadingTime = 0.0f;
    }
    updateButtons();
}

void EndGamePopup::onNextLevelReady() {
    // The animation is not stopped from here: its next think sees the flag and ends itself without
    // touching the text.
    nextLevelReady = true;
    rightButton->SetText("Next Level");
    updateButtons();
}

bool EndGamePopup::think(float dt) {
    static const char* const frames[] = {".Loading.",       "..Loading..",   "...Loading...",
                                         "....Loading....", "...Loading...", "..Loading.."};
    if (nextLevelReady) {
        loadingRunning = false;
        return true;
    }
    loadingTime += dt;
    // Four frames a second, repeating after 1.5 s: at 0.8 s, 3.2 is cut to 3 and gives the widest
    // text.
    const int index = static_cast<int>(loadingTime * 4) % 6;
    // The label is changed only when the frame does, sparing a new text every frame.
    if (index != loadingFrame) {
        rightButton->SetText(frames[index]);
        loadingFrame = index;
    }
    return false;
}

void EndGamePopup::updateButtons() {
    const bool done = results->presentationsDone;
    // Both buttons wait for the presentations. The left one also waits for the next level while
    // the right one is visible; when setLobbyId reports it ready, OnMainMenu already has the lobby
    // id it needs to leave.
    leftButton->SetDisabled(!((nextLevelReady || rightButton->IsHidden()) && done));
    rightButton->SetDisabled(!(nextLevelReady && done));
}

void EndGamePopup::OnXPChanged(const Gwen::Event::Information& info) {
    const int before = xpLabel->Width();
    xpLabel->setValue(info.Integer);
    xpLabel->sizeToContents();
    // A growing number would run off centre, so the popup is laid out again then; an unchanged
    // width needs no new layout.
    if (xpLabel->Width() > before) Invalidate();
}

// Works from both ends: title, stars and description down from the top, buttons up from the
// bottom, and the results area takes what lies between.
void EndGamePopup::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect inner = UIResources::getPaddedBounds(panel);
    const int s = scaled(25, panel->GetScale());
    titleLabel->SizeToContents();
    titleLabel->SetPos(inner.x + (inner.w - titleLabel->Width()) / 2, inner.y);
    const int starHeight = titleLabel->Height();
    const int starWidth = static_cast<int>(starHeight * starAspect);
    leftStar->SetBounds(titleLabel->X() - starWidth, titleLabel->Y(), starWidth, starHeight);
    rightStar->SetBounds(titleLabel->Right(), titleLabel->Y(), starWidth, starHeight);
    descriptionLabel->SetWidth(inner.w);
    descriptionLabel->SizeToContents();
    descriptionLabel->SetBounds(inner.x, titleLabel->Bottom() + s, inner.w, descriptionLabel->Height());
    leftButton->SizeToContents();
    rightButton->SizeToContents();
    // Both buttons get the larger size, also when the right one is hidden, so the left one looks
    // the same either way.
    const int w = std::max(leftButton->Width(), rightButton->Width());
    const int h = std::max(leftButton->Height(), rightButton->Height());
    leftButton->SetBounds(inner.x, inner.y + inner.h - h, w, h);
    rightButton->SetBounds(inner.x + inner.w - w, inner.y + inner.h - h, w, h);
    const int top = descriptionLabel->Bottom() + s;
    // At scale 1 with buttons at 560 and the description ending at 95, the area starts at 120 and
    // is 560 - 50 - 120 = 390 high. Too little room gives a height of 0, not a negative one.
    results->SetBounds(inner.x, top, inner.w, std::max(0, leftButton->Y() - 2 * s - top));
    xpLabel->sizeToContents();
    xpLabel->SetPos(inner.x + (inner.w - xpLabel->Width()) / 2, leftButton->Y() + (h - xpLabel->Height()) / 2);
}

// --- Panel

EndGamePanel::EndGamePanel(MenuSkin* skin, Gwen::Controls::Base* parent, Client* owner, MenuPanel* menu)
    : Gwen::Controls::Rectangle(parent, "EndGamePanel"), client(owner), hub(menu) {
    SetColor(Gwen::Color(0, 0, 0, 64));
    SetDock(Gwen::Pos::Fill);
    popup = new EndGamePopup(skin, this, client);
    popup->onMainMenu.AddVoid(this, &EndGamePanel::OnMainMenu);
    popup->onNextLevel.AddVoid(this, &EndGamePanel::OnNextLevel);
    // The toolkit scales a control's bounds with its scale: the size is given at scale 1, and the
    // scale applied below makes it 980 x 680 at the UI scale. Scaled here as well, it came out
    // scaled twice: at 1280 x 1024 (scale 1.25) 1531 pixels wide.
    popup->SetSize(POPUP_WIDTH, POPUP_HEIGHT);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    Hide();
}

EndGamePanel::~EndGamePanel() {
    // No presentation may touch the controls that go with the panel.
    EndGameResults* area = popup->getResultsArea();
    // The controls are still alive here: the base class deletes the children after this body has
    // run.
    area->getRewardsPanel()->detach(true);
    area->presentationsPending = false;
    area->presentationsDone = true;
    lobbyId.clear();
    nextLevelId.clear();
}

MenuPanel* EndGamePanel::getHub() const {
    // A menu given at construction wins; otherwise the client's present one is asked for on each
    // call. The result can be null.
    if (hub) return hub;
    return client ? client->getMenu().get() : nullptr;
}

void EndGamePanel::setResults(const GameContract::LevelStatsPtr& stats, const GameContract::RewardInfoSeq& rewards,
                              const LevelGoals& goals, const std::string& nextLevel, int xpStart) {
    // Sent before the popup is filled, so the answers have the time the player spends on this
    // panel.
    if (client && client->getSession()) {
        // The play menu's level list and completed goals are current again when the player returns.
        client->getSession()->getLevels();
        client->getSession()->getCompletedGoals();
    }
    // The records come over the network: a missing table shows an empty one, a missing reward
    // is left out.
    results.stats = stats ? stats : new GameContract::LevelStats();
    results.rewards.clear();
    for (const GameContract::RewardInfoPtr& reward : rewards)
        if (reward) results.rewards.push_back(reward);
    // Kept as well as passed on, so the panel has a full record of what it shows.
    results.goals = goals;
    results.nextLevelId = nextLevel;
    results.startingXp = xpStart;
    popup->setResults(results.stats, results.rewards, goals, nextLevel, xpStart);
    // A lobby id belongs to one level's end. It is cleared here, so setLobbyId has to come after
    // setResults.
    lobbyId.clear();
    nextLevelId = nextLevel;
}

void EndGamePanel::setResults(const LevelResults& levelResults) {
    setResults(levelResults.stats, levelResults.rewards, levelResults.goals, levelResults.nextLevelId,
               levelResults.startingXp);
}

void EndGamePanel::setLobbyId(const std::string& id) {
    ENG_LOG_DEBUG(endGamePanelLogger, "Setting lobby id %s", id);
    lobbyId = id;
    // Joined now, shown only when the player goes on: the lobby view waits for Next Level.
    if (client && client->getSession() && !id.empty()) client->getSession()->joinLobby(id, false);
    // Called for an empty id too, so the buttons stop waiting even when there is no lobby to join.
    popup->onNextLevelReady();
}

void EndGamePanel::SetHidden(bool hidden) {
    // Read before the base class changes it; onHidden must fire for a real change and not for
    // hiding an already hidden panel.
    const bool wasVisible = !IsHidden();
    Gwen::Controls::Rectangle::SetHidden(hidden);
    if (!hidden) {
        // The UI scale may have changed since the panel was built or last shown.
        UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
        // The labels measure themselves again at the scale just applied.
        popup->Invalidate();
        popup->InvalidateChildren(true);
        play(UIResources::levelCompleteSound);
        popup->Show();
        EndGameResults* area = popup->getResultsArea();
        if (area->presentationsPending) {
            // Cleared before starting, so hiding and showing the panel again does not play the
            // rewards a second time.
            area->presentationsPending = false;
            area->getRewardsPanel()->showNextGoal();
        }
    } else if (wasVisible) {
        onHidden.Call(this);
    }
}

void EndGamePanel::Layout(Gwen::Skin::Base*) {
    if (popup->IsHidden()) return;
    // The UI scale fits 980 x 680 into any window the video options offer; a window made smaller
    // from outside keeps its scale, and there the popup takes the window and no more.
    const float scale = popup->GetScale();
    const int w = std::min(scaled(POPUP_WIDTH, scale), Width());
    const int h = std::min(scaled(POPUP_HEIGHT, scale), Height());
    // At scale 1.25 the popup is 1225 x 850 and sits at 27, 87 in a window of 1280 x 1024. In a
    // window 1000 wide it is cut to 1000 and starts at 0.
    popup->SetBounds((Width() - w) / 2, (Height() - h) / 2, w, h);
}

// With a joined lobby, leaving it is all that is asked of the menu here. Without one, the group
// state is reset and the home page shown directly.
void EndGamePanel::OnMainMenu() {
    MenuPanel* menu = getHub();
    if (client && client->getSession() && !lobbyId.empty()) {
        if (menu) menu->leaveLobby();
    } else if (menu) {
        if (menu->isGroupFlag()) {
            // The play menu is asked for only when a main menu exists.
            if (PlayMenu* playMenu = menu->getMainMenu() ? menu->getPlayMenu() : nullptr) playMenu->setInGroup(false);
        }
        menu->setGroupFlag(true);
        if (MainMenu* main = menu->getMainMenu()) {
            main->showHome(false);
            menu->setCurrentPanel(main);
        }
    }
    // Done on both paths, so the level just unlocked is the one selected when the player opens the
    // play menu.
    if (!nextLevelId.empty() && menu) menu->selectLevel(nextLevelId);
}

void EndGamePanel::OnNextLevel() {
    // The hub may replace (and so delete, delayed) this panel meanwhile: work on copies.
    const std::string level = nextLevelId;
    MenuPanel* menu = getHub();
    if (client && client->getSession()) {
        const SessionPtr session = client->getSession();
        // The lobby was joined unseen in setLobbyId; going on marks the player ready and then
        // brings its view up.
        if (session->getLobby()) session->getLobby()->setReady();
        session->revealLobby();
    }
    // Works from the copy, as the calls above may already have replaced the panel.
    if (!level.empty() && menu) menu->selectLevel(level);
}

} // namespace GameClient
