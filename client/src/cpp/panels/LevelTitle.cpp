#include "panels/LevelTitle.h"

#include "client/uires/UIResources.h"
#include "util/Utils.h"

#include <algorithm>

namespace GameClient {

LevelTitle::LevelTitle(Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "LevelTitle"), wrapWidth(0) {
    nameLabel = new Gwen::Controls::Label(this, "LevelName");
    partLabel = new Gwen::Controls::Label(this, "LevelPart");
    UIResources::applyStyle(nameLabel);
    UIResources::applyStyle(partLabel);
    sizeToLabels();
}

void LevelTitle::setLevelText(const std::string& name, const std::string& part) {
    nameLabel->SetText(toUpper(name));
    partLabel->SetText(toUpper(part));
    sizeToLabels();
}

void LevelTitle::setWrapWidth(int width) {
    wrapWidth = width;
    nameLabel->SetWrap(width > 0);
    sizeToLabels();
}

void LevelTitle::sizeToLabels() {
    if (wrapWidth > 0) {
        nameLabel->SetWidth(wrapWidth);
        nameLabel->SizeToContents();
        if (nameLabel->Width() > wrapWidth) nameLabel->SetWidth(wrapWidth);
    } else {
        nameLabel->SizeToContents();
    }
    partLabel->SizeToContents();
    nameLabel->SetPos(0, 0);
    partLabel->SetPos(0, nameLabel->Bottom());
    SetSize(std::max(nameLabel->Width(), partLabel->Width()), partLabel->Bottom());
}

} // namespace GameClient
