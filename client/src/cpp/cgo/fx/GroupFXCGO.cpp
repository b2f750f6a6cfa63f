/*
 * Builds a set of member FX for each level character that passes a health filter and gathers them
 * under one composite controller. The definition is read first; a build then creates the
 * composite, walks the scene's characters and adds the members as children. Members share the
 * group's node and attachment, so the target in their context is what tells one character's copy
 * from another's.
 */
#include "cgo/fx/GroupFXCGO.h"

#include "lua/LuaReadable.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/CompositeFXController.h"
#include "fx/SimpleTargetFXContext.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"

namespace GameClient {

namespace {

CGOFactory<GroupFXCGO> groupFXCGOFactory("cgo/fx/GroupFX");

// The two arrays are matched by position, so a new health type needs an entry at the same place in
// both and a higher count in healthTypes().
const char* const healthTypeNames[] = {"Alive", "Any", "Dead"};
const int healthTypeValues[] = {GroupFXCGO::Alive, GroupFXCGO::Any, GroupFXCGO::Dead};

const FXFieldTable<GroupFXCGO>& groupFXFields() {
    static const FXFieldTable<GroupFXCGO> table =
        FXFieldTable<GroupFXCGO>()
            .add([](LuaInputCapsule& capsule, GroupFXCGO& d) { capsule.readMultimap("subFXs", d.subFXs); })
            .add("healthType", &GroupFXCGO::healthType, GroupFXCGO::healthTypes());
    return table;
}

} // namespace

const LuaEnumTable& GroupFXCGO::healthTypes() {
    static const LuaEnumTable table{healthTypeNames, healthTypeValues, 3};
    return table;
}

// The composite receives this withdraw type when the group is built.
GroupFXCGO::GroupFXCGO() { withdrawType = WithdrawType::external(); }

void GroupFXCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    groupFXFields().read(capsule, *this);
}

eng::Handle<FXController> GroupFXCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                                const eng::Handle<FXContext>& context) {
    eng::Handle<CompositeFXController> composite(
        new CompositeFXController(levelScene, node, name, CompositeFXCGOPtr(), withdrawType, 0.0f));
    // The composite is filled before it is returned. With no selected character it simply has no
    // children.
    buildMembers(levelScene, node, attachment, context, composite);
    return composite;
}

void GroupFXCGO::buildMembers(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                              const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                              const eng::Handle<CompositeFXController>& composite) {
    eng::Handle<SceneSpatial> source;
    // The source of the incoming context is carried over to the members, while its target is
    // replaced by each character in turn. Without a target context the source stays empty.
    if (const TargetFXContext* target = dynamic_cast<const TargetFXContext*>(context.get())) source = target->getSource();
    // Copied: a member's build may change the scene's map.
    const std::map<std::string, eng::Handle<CharacterNode> > characters(levelScene->getCharacters());
    for (const auto& entry : characters) {
        const eng::Handle<CharacterNode>& character = entry.second;
        const bool dead = !character->isAlive();
        // With three characters of whom one is dead, "Alive" selects two, "Dead" one and "Any"
        // three; two member FX under "Alive" thus give four children.
        const bool selected = healthType == Any || (healthType == Alive && !dead) || (healthType == Dead && dead);
        if (!selected) continue;
        // One context per character, shared by the members built for it.
        const eng::Handle<FXContext> memberContext(new SimpleTargetFXContext(character, source));
        for (const auto& member : subFXs) {
            // An entry without a definition is skipped, and the other members are still built.
            if (!member.second) continue;
            composite->addChild(member.second->build(levelScene, node, attachment, memberContext), false);
        }
    }
}

} // namespace GameClient
