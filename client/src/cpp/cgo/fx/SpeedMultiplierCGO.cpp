/*
 * Changes the local hero's speed by putting a term into one of two lists on his node, or by
 * immobilizing him. Both definitions work alike: read fills in one number, buildImpl checks
 * through heroOf that the node is the living local hero, and a controller carries the number from
 * deploy to withdraw. The shared base controller does the work, while its two subclasses only
 * choose the list and the value. Since the lists and the immobilization belong to the hero, each
 * deploy must be matched by one withdraw.
 */
#include "cgo/fx/SpeedMultiplierCGO.h"

#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/Exception>

#include <list>

namespace GameClient {

namespace {

CGOFactory<SpeedMultiplierCGO> speedMultiplierFactory("cgo/fx/speedMultiplier");
CGOFactory<SpeedAdditiveCGO> speedAdditiveFactory("cgo/fx/speedAdditive");

// The live local hero when `node` is his; empty otherwise.
eng::Handle<MainCharacterNode> heroOf(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<MainCharacterNode>& hero = levelScene->getMainCharacter();
    // The node is compared by address, so another character never matches. The order matters too:
    // the hero must be known to exist before isAlive is called on him.
    if (!hero || !hero->isAlive() || node.get() != static_cast<SceneSpatial*>(hero.get()))
        return eng::Handle<MainCharacterNode>();
    return hero;
}

// One term in one of the hero's speed lists, or one root when the value is 0 or less.
class SpeedTermController : public FXController {
public:
    // The hero must not be empty, since the level scene is taken from him while the base class is
    // constructed. The pointer to member selects the list, which lets one class serve both kinds
    // of term.
    SpeedTermController(const eng::Handle<FXCGO>& definition, const eng::Handle<MainCharacterNode>& hero,
                        std::list<float> MainCharacterNode::*terms, float value)
        : FXController(hero->getLevelScene(), definition->name, definition->withdrawType), definition(definition),
          hero(hero), terms(terms), value(value) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        // The term is added as it stands, so a multiplier of 0.5 becomes one more 0.5 in the list;
        // a value of 0 or less never enters a list.
        if (value > 0.0f) {
            ((*hero).*terms).push_back(value);
        } else {
            hero->incImmobilize(true);
        }
    }

    void withdrawCallback() override {
        // Tests the same stored value as deployCallback, so a root is undone as a root and a term
        // as a term.
        if (value > 0.0f) {
            std::list<float>& list = (*hero).*terms;
            for (auto it = list.begin(); it != list.end(); ++it) {
                // Exact comparison works because the stored float is the very one that was pushed.
                // Only the first match is erased: with two effects of 0.5 the list holds 0.5
                // twice, and withdrawing one leaves the other in force. Equal terms are
                // interchangeable, so it does not matter whose entry goes.
                if (*it == value) {
                    list.erase(it);
                    break;
                }
            }
        } else {
            hero->decImmobilize();
        }
    }

private:
    eng::Handle<FXCGO> definition;
    eng::Handle<MainCharacterNode> hero;
    // Says which list of the hero the term goes into; it must stay the same between deploy and
    // withdraw, or the term would not be found again.
    std::list<float> MainCharacterNode::*terms;
    float value;
};

// The two kinds differ only in their list; each keeps its own controller class name.
class SpeedMultiplierController : public SpeedTermController {
public:
    SpeedMultiplierController(const eng::Handle<SpeedMultiplierCGO>& definition,
                              const eng::Handle<MainCharacterNode>& hero)
        : SpeedTermController(definition, hero, &MainCharacterNode::speedMultipliers, definition->speedMultiplier) {}
};

class SpeedAdditiveController : public SpeedTermController {
public:
    SpeedAdditiveController(const eng::Handle<SpeedAdditiveCGO>& definition, const eng::Handle<MainCharacterNode>& hero)
        : SpeedTermController(definition, hero, &MainCharacterNode::speedBonuses, definition->speed) {}
};

} // namespace

SpeedMultiplierCGO::SpeedMultiplierCGO() { withdrawType = WithdrawType::external(); }

void SpeedMultiplierCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    // If no value is read the field keeps its initial 0, which roots the hero instead of leaving
    // his speed unchanged.
    capsule.readFloat("speedMultiplier", speedMultiplier, speedMultiplier);
}

eng::Handle<FXController> SpeedMultiplierCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                        const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                        const eng::Handle<FXContext>&) {
    const eng::Handle<MainCharacterNode> hero = heroOf(levelScene, node);
    // An empty controller is the normal answer for other nodes and for a dead hero, not an error.
    if (!hero) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new SpeedMultiplierController(eng::Handle<SpeedMultiplierCGO>(this), hero));
}

SpeedAdditiveCGO::SpeedAdditiveCGO() { withdrawType = WithdrawType::external(); }

void SpeedAdditiveCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readFloat("speed", speed, speed);
}

eng::Handle<FXController> SpeedAdditiveCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                      const eng::Handle<FXContext>&) {
    const eng::Handle<MainCharacterNode> hero = heroOf(levelScene, node);
    if (!hero) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new SpeedAdditiveController(eng::Handle<SpeedAdditiveCGO>(this), hero));
}

} // namespace GameClient
