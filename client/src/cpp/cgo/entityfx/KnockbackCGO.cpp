/*
 * Reads a knockback definition and turns a knockback sent by the server into something the scene
 * can play. build takes the being and the knockback data from the effect context, shows the damage
 * that came along as a hit through DamageCGO::play, then answers a KnockBackFXController for the
 * motion. The damage FX goes its own way: it is deployed here or handed to a hit confirm that the
 * scene holds. The constructor and read use the same five default names, so a definition that is
 * never read has usable animations too.
 */
#include "cgo/entityfx/KnockbackCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/Animation.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "contract/EntityEffectBuilder.h"
#include "contract/HitResultI.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "fx/KnockBackFXController.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger knockbackCGOLogger("com.corvane.client.cgo.entityfx.KnockBackCGO", __FILE__);

CGOFactory<KnockBackCGO> knockbackFactory("cgo/entityfx/knockback");

eng::Handle<Animation> namedAnimation(const char* name) {
    return eng::Handle<Animation>(new Animation(name, KeyframeFXTable(), KeyframeDefinitionList()));
}

// A table is read as it stands (without "name" it finds no animation on the being); only a
// missing key, or one that is no table, takes the default name.
void readAnimation(LuaInputCapsule& capsule, const char* key, eng::Handle<Animation>& out, const char* defaultName) {
    eng::Handle<Animation> read;
    // Both branches assign out, so an animation set by the constructor or by an earlier read does
    // not survive this call.
    if (capsule.readNested(key, read))
        out = read;
    else
        out = namedAnimation(defaultName);
}
} // namespace

// Animation names are kept lower-cased, as every animation definition keeps them.
KnockBackCGO::KnockBackCGO()
    : loopAnimation(namedAnimation("knockback.loop")), downAnimation(namedAnimation("knockback.down")),
      riseAnimation(namedAnimation("knockback.getup")), proneAnimation(namedAnimation("knockback.onground")),
      dragAnimation(namedAnimation("pullin.loop")) {}

void KnockBackCGO::read(LuaInputCapsule& capsule) {
    capsule.readCGO("damage", damage, name + ".damage");
    readAnimation(capsule, "loopAnimation", loopAnimation, "knockback.loop");
    readAnimation(capsule, "downAnimation", downAnimation, "knockback.down");
    readAnimation(capsule, "riseAnimation", riseAnimation, "knockback.getup");
    readAnimation(capsule, "proneAnimation", proneAnimation, "knockback.onground");
    readAnimation(capsule, "dragAnimation", dragAnimation, "pullin.loop");
    // The fallback repeats the member's initialiser; change the two together, or a definition that
    // was read and one that was not will differ.
    capsule.readFloat("gravity", gravity, 5.0f);
}

eng::Handle<FXController> KnockBackCGO::build(const eng::Handle<LevelScene>& scene, const std::string&,
                                              const AttachmentType& attachment,
                                              const eng::Handle<TargetFXContext>& context) const {
    eng::Handle<BeingNode> being = eng::dynamicHandleCast<BeingNode>(context->getTarget());
    if (!being) {
        ENG_LOG_WARN(knockbackCGOLogger, "KnockBackCGO: actor is not a being");
        return eng::Handle<FXController>();
    }
    // The cast gives null for a null network object as well as for a builder of another kind; both
    // end without a controller and without a log line.
    const KnockbackTypeEffectBuilder* effect =
        dynamic_cast<const KnockbackTypeEffectBuilder*>(context->getNetworkObject().get());
    if (!effect) return eng::Handle<FXController>();
    const KnockbackDescription info = effect->getKnockback();

    // Needs both a damage definition and a positive amount. With info.damage 0 the whole block is
    // skipped, the death flag and the hit confirm included, and only the motion plays.
    if (damage && info.damage > 0) {
        // The damage that came with the knockback, shown on the spot as a hit of its own.
        eng::Handle<HitResultI> hit(new HitResultI());
        hit->id = being->getName();
        hit->damage = info.damage;
        hit->died = info.died;
        hit->needHitConfirm = info.needHitConfirm;
        hit->resultId = info.resultId;
        hit->strikeNum = 0;
        // Marked before the damage FX is built. When a confirm is needed the being is not marked
        // here; died then only travels on inside hit.
        if (hit->died && !hit->needHitConfirm) being->markDead();
        eng::Handle<EntityNode> source = eng::dynamicHandleCast<EntityNode>(context->getSource());
        // No attack ability stands behind this hit, hence the empty handles. source is empty too
        // when the context's source is not an EntityNode.
        eng::Handle<FXController> damageFX =
            DamageCGO::play(scene, source, eng::Handle<EntityNode>(), eng::Handle<AttackAbilityCGO>(), false, false,
                            hit, damage);
        if (hit->needHitConfirm) {
            // The local player's confirm is added to the scene and struck at once; for another
            // being it is only added. In both cases damageFX goes into the confirm and is not
            // deployed here.
            if (being->isMainCharacter()) {
                eng::Handle<MainCharacterHitConfirm> confirm(
                    new MainCharacterHitConfirm(hit, damageFX, source, being, eng::Handle<AttackAbilityCGO>()));
                scene->addHitConfirm(confirm);
                confirm->strike();
            } else {
                scene->addHitConfirm(eng::Handle<HitConfirm>(
                    new CharacterHitConfirm(hit, damageFX, source, being, eng::Handle<AttackAbilityCGO>())));
            }
        } else if (damageFX) {
            damageFX->deploy();
        }
    }
    // Undeployed: the caller deploys it. The effect id is not used; a knockback ends by itself.
    return eng::Handle<FXController>(new KnockBackFXController(
        being, info, eng::Handle<KnockBackCGO>(const_cast<KnockBackCGO*>(this)), attachment, context));
}

} // namespace GameClient
