// A fixed grid of equal cells: the first `cellCount` children, in child order, fill the cells row
// by row, each inset by its margin; further children stay where they are.
#ifndef GAMECLIENT_CLIENT_UIRES_GRID_H
#define GAMECLIENT_CLIENT_UIRES_GRID_H

#include <Gwen/Controls/Base.h>

namespace GameClient {

class Grid : public Gwen::Controls::Base {
public:
    explicit Grid(Gwen::Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Grid"; }
    const char* GetBaseTypeName() override { return "Base"; }

    void Layout(Gwen::Skin::Base* skin) override;

    // Set directly by the users before the first layout.
    int rows;
    int columns;
    int cellCount;
    // Pixels between neighbouring cells.
    int spacing;
};

} // namespace GameClient

#endif
