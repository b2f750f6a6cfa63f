// A control that places its children by position flags (Pos::Left, Right, CenterH; Pos::Top,
// Bottom, CenterV) inside its padded bounds each time it is laid out; each child keeps its size.
// A direction without a flag leaves the child at the near edge (left, top). Margins of a child
// keep it that far from the edge it is placed against.
#ifndef GWEN_CONTROLS_LAYOUT_POSITION_H
#define GWEN_CONTROLS_LAYOUT_POSITION_H

#include <Gwen/Controls/Base.h>

namespace Gwen {
namespace Controls {
namespace Layout {

class Position : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit Position(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Position"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    void SetPosition(int flags);
    int GetPosition() const { return m_position; }

    void PostLayout(Skin::Base* skin) override;

private:
    int m_position;
};

} // namespace Layout
} // namespace Controls
} // namespace Gwen

#endif
