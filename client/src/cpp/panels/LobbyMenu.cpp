#include "panels/LobbyMenu.h"

#include "cgo/CharacterCGO.h"
#include "client/uires/UIResources.h"
#include "panels/CharacterConfigurator.h"
#include "panels/MenuSkin.h"
#include "client/Client.h"
#include "client/LobbyInstance.h"
#include "client/SessionInstance.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenu.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>

#include <eng/SubTex>

#include <eng/Logger>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger lobbyMenuLogger("com.corvane.client.panels.LobbyMenu", "..\\src\\cpp\\panels\\LobbyMenu.cpp");

std::string upgradeImageName(const char* format, const std::string& stat) {
    char name[256];
    std::snprintf(name, sizeof name, format, stat.c_str());
    return name;
}

} // namespace

namespace GameClient {

UpgradeGroup::UpgradeGroup(const eng::Handle<CharacterConfigModel>& heroModel, const std::string& stat,
                           Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "UpgradeGroup"),
      highlightLevel(0),
      alignment(Gwen::Pos::CenterH),
      packed(false),
      model(heroModel),
      fullImage(TextureAtlas::getTexture(upgradeImageName("icon.%s.full", stat), "")),
      emptyImage(TextureAtlas::getTexture(upgradeImageName("icon.%s.empty", stat), "")),
      highlightImage(TextureAtlas::getTexture(upgradeImageName("icon.%s.highlight", stat), "")),
      level(0) {
    for (int i = 0; i < 5; ++i) {
        marks[i] = new Gwen::Controls::ImagePanel(this);
        show(i, emptyImage);
    }
    SetPadding(Gwen::Padding(0, 0, 0, 0));
}

void UpgradeGroup::show(int i, const eng::Handle<eng::SubTex>& image) {
    if (shown[i] == image) return;
    shown[i] = image;
    UIResources::setImageFromSubTex(marks[i], image, false, false);
}

void UpgradeGroup::setLevel(int n) {
    level = std::max(0, std::min(5, n));
    for (int i = 0; i < 5; ++i) show(i, i < level ? fullImage : emptyImage);
    for (int i = level; i < std::min(highlightLevel, 5); ++i) show(i, highlightImage);
}

int UpgradeGroup::getNextCost() const {
    if (!model) return INT_MAX;
    const std::vector<int>& costs = model->upgradeCosts;
    const int n = static_cast<int>(costs.size());
    const int c = std::max(0, std::min(n, level));
    return c < n ? costs[c] : INT_MAX;
}

void UpgradeGroup::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect r = UIResources::getPaddedBounds(this);
    const int side = r.h;
    const int spare = r.w - 5 * side;
    int offset = 0;
    int gap = 0;
    if (packed) {
        if (alignment & Gwen::Pos::CenterH)
            offset = spare / 2;
        else if (alignment & Gwen::Pos::Left)
            offset = 0;
        else if (alignment & Gwen::Pos::Right)
            offset = spare;
    } else {
        gap = spare / 4;
    }
    for (int i = 0; i < 5; ++i) marks[i]->SetBounds(r.x + offset + i * (side + gap), r.y, side, side);
}

void UpgradeGroup::OnTouch(unsigned int, int, int, bool down) {
    if (!down) onPressed.Call(this);
}

CharacterUpgradeTip::Content::Content(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""), drawBackground(true), skin(menuSkin) {}

void CharacterUpgradeTip::Content::RenderUnder(Gwen::Skin::Base*) {
    if (drawBackground && skin) skin->drawFrame(GetRenderBounds(), FramePopupGreen, MenuSkin::white());
}

CharacterUpgradeTip::CharacterUpgradeTip(MenuSkin* skin, Gwen::Controls::Base* parent, bool withName)
    : Gwen::Controls::Base(parent, "CharacterUpgradeTip"), iconSize(10), nameLabel(nullptr), labelHeight(10) {
    content = new Content(skin, this);
    if (withName) {
        nameLabel = new Gwen::Controls::Label(content, "Label");
        UIResources::applyStyle(nameLabel);
    }
    healthGroup = new UpgradeGroup(eng::Handle<CharacterConfigModel>(), "health", this);
    attackGroup = new UpgradeGroup(eng::Handle<CharacterConfigModel>(), "attack", this);
    abilityIcon = new Gwen::Controls::ImagePanel(this);
}

void CharacterUpgradeTip::setCharacter(const eng::Handle<CharacterCGO>& hero, int attackLevel, int healthLevel) {
    if (hero) {
        if (nameLabel) {
            nameLabel->SetText(hero->characterSheet.name);
            nameLabel->Show();
        }
        const AbilityDescriptionTable ability = hero->characterSheet.primaryAbility;
        UIResources::setImageFromSubTex(
            abilityIcon, TextureAtlas::getTexture("tablet.button.icon." + ability.iconName, ""), false, false);
        abilityIcon->Show();
    } else {
        abilityIcon->Hide();
        if (nameLabel) nameLabel->Hide();
    }
    attackGroup->setLevel(attackLevel);
    healthGroup->setLevel(healthLevel);
    Invalidate();
}

void CharacterUpgradeTip::layoutContent(Gwen::Controls::Base* c) {
    const float scale = GetScale();
    const int s = static_cast<int>(5.0f * scale);
    const Gwen::Rect cb = c->GetRenderBounds();
    const int row = labelHeight + s;
    const Gwen::Padding p = UIResources::getScaledPadding(healthGroup);
    const int side = std::max(0, row - p.top - p.bottom);
    const int groupWidth = 5 * side + p.left + p.right;
    int y = cb.y + s;
    if (nameLabel) {
        nameLabel->SizeToContents();
        labelHeight = nameLabel->Height();
        nameLabel->SetPos(cb.x + s, y);
        y = nameLabel->Bottom() + s;
    }
    const bool icon = !abilityIcon->IsHidden();
    int iconSide = 0;
    if (icon) {
        iconSide = 2 * row + s;
        abilityIcon->SetBounds(cb.x + s, y, iconSide, iconSide);
    }
    const int x = icon ? abilityIcon->Right() + s : cb.x + s;
    healthGroup->SetBounds(x, y, groupWidth, row);
    attackGroup->SetBounds(x, healthGroup->Bottom() + s, groupWidth, row);
    c->SetSize(iconSide + 3 * s + groupWidth, attackGroup->Bottom() + s - cb.y);
}

void CharacterUpgradeTip::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    layoutContent(content);
    if (SetSize(content->Width(), content->Height()) && GetParent()) GetParent()->Invalidate();
}

} // namespace GameClient

namespace GameClient {

LobbyMenu::LobbyMenu(Gwen::Controls::Base* playPanel, ChatFrame* chat, FriendsFrame* friends, Client* owner,
                     MenuPanel* menuHub)
    : Base(playPanel, "LobbyMenu"), client(owner), hub(menuHub), chatFrame(chat), friendsFrame(friends) {}

void LobbyMenu::initialize(const GameContract::LobbyInfo& lobby) {
    info = lobby;
    countdownRunning = lobby.hasTimer && lobby.timer > 0;
}

void LobbyMenu::addPlayer(const GameContract::PlayerInfo& player) {
    auto found = std::find_if(info.players.begin(), info.players.end(),
                              [&](const GameContract::PlayerInfo& p) { return p.userId == player.userId; });
    if (found != info.players.end()) *found = player;
    else info.players.push_back(player);
}

void LobbyMenu::updatePlayer(const GameContract::PlayerInfo& player) {
    auto found = std::find_if(info.players.begin(), info.players.end(),
                              [&](const GameContract::PlayerInfo& p) { return p.userId == player.userId; });
    if (found != info.players.end()) *found = player;
}

void LobbyMenu::removePlayer(const std::string& id) {
    info.players.erase(std::remove_if(info.players.begin(), info.players.end(),
                                      [&](const GameContract::PlayerInfo& p) { return p.userId == id; }),
                       info.players.end());
}

void LobbyMenu::addChatMessage(const std::string& senderId, const std::string& text) {
    chatLines.emplace_back(senderId, text);
}

std::string LobbyMenu::getLevelAssetId() const { return info.level.empty() ? std::string() : "level." + info.level; }

std::string LobbyMenu::getLevelTitle() const {
    return hub ? hub->getLevelDisplayName(info.level) : info.level;
}

void LobbyMenu::clearChat() {
    chatLines.clear();
    if (chatFrame) chatFrame->clear();
}

void LobbyMenu::hideConfigurators() {}

void LobbyMenu::OnChatEntered(const Gwen::Event::Information& info) {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session && session->getLobby() && !info.String.empty()) session->getLobby()->message(info.String);
}

} // namespace GameClient
