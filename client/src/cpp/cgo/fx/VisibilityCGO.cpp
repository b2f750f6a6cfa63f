/*
 * Fades an existing node by its alpha and fires the matching show or hide keyframe. Deploy runs
 * the style's first fade, and withdraw runs the opposite one for the two-way styles. A pending
 * flag links the two: a withdraw that is not a destroy sets it, and the next deploy then first
 * snaps the node to the state its fade should start from.
 */
#include "cgo/fx/VisibilityCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "fx/FXController.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>

#include <algorithm>

namespace GameClient {

namespace {

CGOFactory<VisibilityCGO> visibilityFactory("cgo/fx/visibility");

// The style is read through the table of names, the two fades as plain numbers.
const FXFieldTable<VisibilityCGO>& visibilityFields() {
    static const FXFieldTable<VisibilityCGO> table = FXFieldTable<VisibilityCGO>()
                                                         .add("fadeIn", &VisibilityCGO::fadeIn)
                                                         .add("fadeOut", &VisibilityCGO::fadeOut)
                                                         .add("style", &VisibilityCGO::style,
                                                              VisibilityCGO::styleNames());
    return table;
}

typedef VisibilityCGO::Style Style;

class VisibilityController : public FXController {
public:
    // The scene comes from the node itself, so the node must not be null; buildImpl tests that
    // first.
    VisibilityController(const eng::Handle<VisibilityCGO>& definition, const eng::Handle<SceneSpatial>& node)
        : FXController(node->getLevelScene(), definition->name, definition->withdrawType), definition(definition),
          node(node), resetPending(false) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        // Negative fade times count as 0, an immediate change.
        const float fadeIn = std::max(definition->fadeIn, 0.0f);
        const float fadeOut = std::max(definition->fadeOut, 0.0f);
        const Style style = definition->style;
        // A deploy after a withdraw (or a second deploy) starts from the snapped opposite state.
        if (style == Style::Hide || style == Style::HideShow) {
            // For a hiding style the node is shown in no time first, so that the fade runs from
            // full alpha again. The snap goes through show, so its keyframe fires too, just before
            // the hide's.
            if (resetPending) {
                show(0.0f);
                resetPending = false;
            }
            hide(fadeOut);
        } else {
            if (resetPending) {
                hide(0.0f);
                resetPending = false;
            }
            show(fadeIn);
        }
        // An FX that ends by itself lives as long as its one fade. The two-way styles get no
        // lifetime here.
        if (definition->withdrawType->kind == WithdrawType::Self) {
            if (style == Style::Show) setTimeToLive(fadeIn);
            if (style == Style::Hide) setTimeToLive(fadeOut);
        }
    }

    // Raises the flag first so that the restart passes through the snap as well.
    void resetCallback() override {
        resetPending = true;
        deployCallback();
    }

    void withdrawCallback() override {
        // With a destroy pending, the life is set to the length of the fade back, so that the fade
        // has time to run; the one-way styles have nothing to play and end at once. Otherwise the
        // controller may be deployed again, hence the flag.
        const bool immediate = isDestroyPending();
        switch (definition->style) {
        case Style::ShowHide:
            hide(definition->fadeOut);
            if (immediate) setTimeToLive(definition->fadeOut);
            break;
        case Style::HideShow:
            show(definition->fadeIn);
            if (immediate) setTimeToLive(definition->fadeIn);
            break;
        default:
            if (immediate) setTimeToLive(0.0f);
            break;
        }
        if (!immediate) resetPending = true;
    }

private:
    void show(float duration) {
        // A show starts at 0.01 rather than 0, while a hide goes all the way down to 0.
        node->setAlpha(duration, 0.01f, 1.0f);
        node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
    }
    void hide(float duration) {
        node->setAlpha(duration, 1.0f, 0.0f);
        node->fireKeyframe(SceneSpatial::KEYFRAME_HIDE);
    }

    eng::Handle<VisibilityCGO> definition;
    eng::Handle<SceneSpatial> node;
    bool resetPending;
};

} // namespace

const LuaEnumTable& VisibilityCGO::styleNames() {
    // Names and values are paired by index and the values must match the Style enum; a new style
    // needs an entry in both arrays and a higher count in the table.
    static const char* const names[] = {"Hide", "HideShow", "Show", "ShowHide"};
    static const int values[] = {0, 1, 2, 3};
    static const LuaEnumTable table = {names, values, 4};
    return table;
}

void VisibilityCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    visibilityFields().read(capsule, *this);
}

eng::Handle<FXController> VisibilityCGO::buildImpl(const eng::Handle<LevelScene>&,
                                                   const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                   const eng::Handle<FXContext>&) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<FXController>(new VisibilityController(eng::Handle<VisibilityCGO>(this), node));
}

} // namespace GameClient
