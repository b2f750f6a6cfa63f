/*
 * Centres each child on every layout, ignoring padding, margins and docking. A child larger than
 * the control overhangs both sides equally: 100 wide in 60 sits at x -20.
 */
#include <Gwen/Controls/Layout/Center.h>

namespace Gwen {
namespace Controls {
namespace Layout {

const Identifier Center::ClassIdentifier = "Controls::Base:Center";

Center::Center(Base* parent, const std::string& name) : Base(parent, name) {}

Base* Center::DynamicCast(Identifier identifier) {
    return identifier == ClassIdentifier ? this : Base::DynamicCast(identifier);
}

void Center::PostLayout(Skin::Base*) {
    for (Base* child : GetChildren()) {
        child->SetPos((Width() - child->Width()) / 2, (Height() - child->Height()) / 2);
    }
}

} // namespace Layout
} // namespace Controls
} // namespace Gwen
