/*
 * Reads a prop's fields from a Lua definition and passes the drawing work on to a separate model
 * definition. read() runs the base reader first, then fills the prop's own fields, with names such
 * as "Loot" turned into numbers through the enum tables. createModel() has the model definition
 * build the spatial, then builds the prop's own animations against the rendering type that
 * getRenderingType() obtains from the same model.
 */
#include "cgo/PropCGO.h"

// The scene headers hold handles of each other's classes: the complete types go with them.
#include "cgo/AbstractModelCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"

#include "cgo/AnimationSpecification.h"
#include "lua/LuaInputCapsule.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/RenderingType.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger propCGOLogger("com.corvane.client.cgo.PropCGO", __FILE__);

CGOFactory<PropCGO> propCGOFactory("cgo/prop/prop");

// Names and values pair up by index, and the count in the table built from them has to match: a
// new kind needs an entry in both arrays, a value in the header's enum and a higher count.
const char* const propTypeNames[] = {"Loot", "Consumable", "Quest"};
const int propTypeValues[] = {0, 1, 2};
const char* const lootTypeNames[] = {"NotLootable", "AlwaysLootable", "LootGenericPowerup", "LootHealth", "LootRage"};
const int lootTypeValues[] = {0, 1, 2, 3, 4};
const char* const usageTypeNames[] = {"Ability", "Immediate", "Inventory"};
const int usageTypeValues[] = {0, 1, 2};

} // namespace

const LuaEnumTable& PropCGO::propTypes() {
    static const LuaEnumTable table{propTypeNames, propTypeValues, 3};
    return table;
}

const LuaEnumTable& PropCGO::lootTypes() {
    static const LuaEnumTable table{lootTypeNames, lootTypeValues, 5};
    return table;
}

const LuaEnumTable& PropCGO::usageTypes() {
    static const LuaEnumTable table{usageTypeNames, usageTypeValues, 3};
    return table;
}

PropCGO::PropCGO() {}

PropCGO::~PropCGO() {}

void PropCGO::read(LuaInputCapsule& capsule) {
    EntityCGO::read(capsule);
    capsule.readString("name", displayName);
    capsule.readEnum("type", type, propTypes());
    capsule.readEnum("lootType", lootType, lootTypes());
    capsule.readFloat("lootDistance", lootDistance, 2.0f);
    std::string context;
    // If no string is found under "model", the current path supplies the context: at path "a.b" it
    // becomes "a.b.model".
    if (!capsule.getState().getString("model", context)) context = capsule.getState().getPath() + ".model";
    capsule.readCGO("model", model, context);
    capsule.readBool("allowPopOut", allowPopOut);
    capsule.readBool("orientToParent", orientToParent);
    capsule.readBool("invisible", invisible);
    capsule.readBool("obstruct", obstruct);
    capsule.readEnum("usageType", usageType, usageTypes());
    capsule.readFloat("delayBeforeUsable", delayBeforeUsable, 0.0f);
    capsule.readFloat("fadeInTime", fadeInTime, 0.0f);
    capsule.readFloat("fadeOutTime", fadeOutTime, 0.0f);
    capsule.readBool("destructible", destructible);
}

eng::Handle<eng::Spatial> PropCGO::createModel() {
    if (!model) return eng::Handle<eng::Spatial>();
    const eng::Handle<eng::Spatial> spatial = model->createModel();
    // The prop's own animations live on the model's type: they are built for it again here.
    const eng::Handle<AnimatedRenderingType> animated = eng::dynamicHandleCast<AnimatedRenderingType>(getRenderingType());
    // The cast gives null for a model without an animated rendering type, and the prop's
    // animations are then skipped.
    if (animated) {
        // Repeated on each call. The variant name joins definition and animation: name "chest" and
        // key "open" give "chest/open".
        for (const AnimationSpecificationMap::value_type& entry : animations)
            entry.second->buildVariants(name + "/" + entry.first, animated);
    }
    return spatial;
}

void PropCGO::applyMaterials(const eng::Handle<eng::Spatial>& spatial) { model->applyMaterials(spatial); }

const MaterialCGOPtr& PropCGO::getMaterial() const { return model->getMaterial(); }

eng::Handle<RenderingType> PropCGO::getRenderingType() const {
    return model ? model->getRenderingType() : eng::Handle<RenderingType>();
}

} // namespace GameClient
