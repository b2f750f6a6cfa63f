// A level's title as the multiplayer menus and the in-level menus show it: the level's name (in
// capitals, wrapped to at most two lines) above its part, the sub-name, in capitals. The title
// takes the size of its two labels and no mouse input. Main thread only.
#ifndef GAMECLIENT_PANELS_LEVELTITLE_H
#define GAMECLIENT_PANELS_LEVELTITLE_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Label.h>

#include <string>

namespace GameClient {

class DescriptionLabel;

class LevelTitle : public Gwen::Controls::Base {
public:
    explicit LevelTitle(Gwen::Controls::Base* parent, const std::string& name = "LevelTitle");

    // Both texts kept in capitals; the name wraps at the name label's current width.
    void setText(const std::string& name, const std::string& part);
    // Wraps the name to the width less the paddings and takes the size of both labels.
    void setWidth(int width);
    // "<NAME>, <PART>", or the name alone without a part.
    std::string getFullName() const;

    void Layout(Gwen::Skin::Base* skin) override;

    DescriptionLabel* getNameLabel() const { return nameLabel; }
    Gwen::Controls::Label* getPartLabel() const { return partLabel; }
    const std::string& getName() const { return name; }
    const std::string& getPart() const { return part; }

private:
    // The width the name wraps at inside a title of that width.
    int nameWidthFor(int width);

    DescriptionLabel* nameLabel;
    Gwen::Controls::Label* partLabel;
    std::string name;
    std::string part;
};

} // namespace GameClient

#endif
