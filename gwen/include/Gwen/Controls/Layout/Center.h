// A container that keeps each of its children centred in its own bounds, keeping their sizes.
#ifndef GWEN_CONTROLS_LAYOUT_CENTER_H
#define GWEN_CONTROLS_LAYOUT_CENTER_H

#include <Gwen/Controls/Base.h>

namespace Gwen {
namespace Controls {
namespace Layout {

class Center : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit Center(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Center"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    // Every child at ((width - its width) / 2, (height - its height) / 2).
    void PostLayout(Skin::Base* skin) override;
};

} // namespace Layout
} // namespace Controls
} // namespace Gwen

#endif
