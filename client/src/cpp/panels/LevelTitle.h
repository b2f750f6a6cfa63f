// A level's title as the multiplayer menus and the in-level menus show it: the level's name above
// its part, both in capitals. The name wraps at the width it is given, and the title takes the
// size of its two labels. Main thread only.
#ifndef GAMECLIENT_PANELS_LEVELTITLE_H
#define GAMECLIENT_PANELS_LEVELTITLE_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Label.h>

#include <string>

namespace GameClient {

class LevelTitle : public Gwen::Controls::Base {
public:
    explicit LevelTitle(Gwen::Controls::Base* parent);

    // Both texts in capitals.
    void setLevelText(const std::string& name, const std::string& part);
    // The name wraps at that width; the title sizes itself to its two labels.
    void setWrapWidth(int width);

    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    Gwen::Controls::Label* getPartLabel() const { return partLabel; }

private:
    void sizeToLabels();

    Gwen::Controls::Label* nameLabel;
    Gwen::Controls::Label* partLabel;
    int wrapWidth;
};

} // namespace GameClient

#endif
