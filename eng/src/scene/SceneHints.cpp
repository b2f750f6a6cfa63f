#include <eng/SceneHints>

namespace eng {

namespace {
// Sorted in byte order: the lookup halves over them.
const char* const PICK_TYPE_NAMES[] = {"NotPickable", "PickChildren", "Pickable"};
const int PICK_TYPE_VALUES[] = {1, 3, 2};
} // namespace

ENG_DEFINE_ENUM_NAMES(PickType, PICK_TYPE_NAMES, PICK_TYPE_VALUES)

void SceneHints::copyFrom(const SceneHints& other) {
    unnamed1 = other.unnamed1;
    cullHint = other.cullHint;
    renderBucketType = other.renderBucketType;
    orthoOrder = other.orthoOrder;
    collidable = other.collidable;
    pickType = other.pickType;
    unnamed2 = other.unnamed2;
    unnamed3 = other.unnamed3;
}

} // namespace eng
