// The level contract's data classes as Lua classes.
//
// Level scripts describe what happens in a level with objects of the contract's data classes
// (level and entity effects, action results, effect updates, goal states, rewards and level
// statistics) and hand them to server methods. Each class can be built from Lua with a fixed
// argument list and exposes nothing afterwards: a script fills an object completely when it
// builds it and can only pass it on (or print it with tostring).
//
//     LevelEffect(id, cgo, position, angle)
//     RewardInfo(playerId, note, source, reward, xp, coins, lives)
//     GoalInfo(id, completed, failed, flag3, flag4, progress, total)
//     LevelStats(players, extraNames, statNames, statValues, value1, value2, value3, value4)
//     EntityEffect(id, source, cgo)                      ResistedEffect(id, source, cgo)
//     PositionEffect(id, source, cgo, position, angle)
//     KnockBackEffect(id, source, cgo, position, travelTime, duration, damage, died, extraFlag, label)
//     SpringBoardEffect(id, source, cgo, position, travelTime)
//     PullInEffect(id, source, cgo, position, travelTime)
//     PushBackEffect(id, source, cgo, position)
//     DamageOverTimeEffect(id, source, cgo, duration)    DurationEffect(id, source, cgo, duration)
//     IncapacitateEffect(id, source, cgo, duration, position, angle)
//     DelayedDamageEffect(id, source, cgo, delay, position, secondTime)
//     HitResult(id, strikeNum, damage, died, needHitConfirm, resultId, splash, resisted,
//               effects, lootList, interruptAbility)
//     FeedbackResult(id, strikeNum, source, cgo, damage)
//     DelayedResult(id, effects)
//     MoveResult(id, strikeNum, position, text, travelTime, backup)
//     BlockResult(id, strikeNum)
//     CreatePropResult(id, strikeNum, prop)
//     EffectUpdate(id, results, remove)
//
// Positions are tables with "x", "y" and "z" (packed, clamped to the packable range); angles
// are radians (packed into a byte, non-finite angles give 0); times are seconds (packed into a
// byte, clamped to 0..30, NaN gives 0); integers keep the low bits that their member holds.
// Optional members of the results and updates are set only where they differ from what the
// receiver assumes when they are absent. Every argument is checked before anything is built:
// a missing or mistyped one is a Lua error naming the type found and the type expected.
#ifndef LEVELSERVER_UTIL_SLICETYPES_H
#define LEVELSERVER_UTIL_SLICETYPES_H

namespace LevelServer {

// The classes register themselves with the Lua binding during static initialisation. Code that
// opens scripting states calls this once so that the registration is linked into the program:
// an object file of a static library that nothing refers to is left out of the link.
void linkContractBindings();

} // namespace LevelServer

#endif
