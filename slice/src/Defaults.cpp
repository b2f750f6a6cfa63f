/*
 * Clears the optional members of action results and effect updates that hold their default value,
 * and sets absent ones to that default. Both directions must name the same default for a member,
 * or applyDefaults would not restore what stripDefaults removed. The objects are changed in place,
 * and an effect update passes the work on to its results.
 */
#include <GameContract/Defaults.h>

#include <eng/Logger>

static eng::Logger logger("com.corvane.contract.Defaults", __FILE__);

namespace GameContract {

namespace {

template <class T>
void strip(IceUtil::Optional<T>& member, const T& defaultValue) {
    if (member && *member == defaultValue)
        member = IceUtil::None;
}

template <class S>
void stripEmpty(IceUtil::Optional<S>& member) {
    if (member && member->empty())
        member = IceUtil::None;
}

template <class T>
void fill(IceUtil::Optional<T>& member, const T& defaultValue) {
    if (!member)
        member = defaultValue;
}

} // namespace

void stripDefaults(ActionResult& result) {
    strip(result.strikeNum, Ice::Byte(0));
    // A result that is not a HitResult is done once its strikeNum is handled.
    HitResult* hit = dynamic_cast<HitResult*>(&result);
    if (!hit)
        return;
    strip(hit->died, false);
    // Here the default is true: an absent member stands for true, and an explicit false is kept.
    strip(hit->needHitConfirm, true);
    strip(hit->resultId, std::string());
    strip(hit->splash, false);
    strip(hit->resisted, false);
    stripEmpty(hit->effects);
    stripEmpty(hit->lootList);
    strip(hit->interruptAbility, false);
}

void stripDefaults(EffectUpdate& update) {
    strip(update.remove, false);
    // The const iterator protects the handles, not the results behind them. Null handles are
    // skipped.
    for (ActionResultSeq::const_iterator i = update.results.begin(); i != update.results.end(); ++i) {
        if (*i)
            stripDefaults(**i);
    }
}

void applyDefaults(ActionResult& result) {
    fill(result.strikeNum, Ice::Byte(0));
    HitResult* hit = dynamic_cast<HitResult*>(&result);
    if (!hit)
        return;
    fill(hit->died, false);
    fill(hit->needHitConfirm, true);
    fill(hit->resultId, std::string());
    fill(hit->splash, false);
    fill(hit->resisted, false);
    fill(hit->effects, EntityEffectSeq());
    fill(hit->lootList, PropInfoSeq());
    fill(hit->interruptAbility, false);
}

void applyDefaults(EffectUpdate& update) {
    fill(update.remove, false);
    for (ActionResultSeq::const_iterator i = update.results.begin(); i != update.results.end(); ++i) {
        if (*i)
            applyDefaults(**i);
    }
}

} // namespace GameContract
