// A vertical stack whose visible children share the free height by weight: a child without a
// weight counts 1.0, a child of weight 0 keeps its own height (plus margins). Labels are sized to
// their text first.
#ifndef GAMECLIENT_CLIENT_UIRES_VBOX_H
#define GAMECLIENT_CLIENT_UIRES_VBOX_H

#include <Gwen/Controls/Base.h>

#include <map>

namespace GameClient {

class VBox : public Gwen::Controls::Base {
public:
    explicit VBox(Gwen::Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "VBox"; }
    const char* GetBaseTypeName() override { return "Base"; }

    void Layout(Gwen::Skin::Base* skin) override;

    // Weights of children; a child not in the map weighs 1.0.
    std::map<Gwen::Controls::Base*, float> weights;
};

} // namespace GameClient

#endif
