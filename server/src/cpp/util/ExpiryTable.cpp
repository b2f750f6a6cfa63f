/*
 * Converts between absolute expiry times and remaining seconds, and sweeps out what has run out.
 * An entry due exactly now is neither swept nor listed.
 */
#include <util/ExpiryTable.h>

#include <algorithm>

namespace LevelServer {

namespace {

// Seconds beyond about 31,000 years either way are held there, so that a count received from
// a device cannot overflow the microseconds of the resulting time.
const Ice::Long MAX_SECONDS = 1000000000000LL;

} // namespace

bool removeExpired(ExpiryMap& table, std::vector<std::string>& expired, const eng::Handle<eng::Clock>& wall) {
    const IceUtil::Time now = wall->now();
    for (ExpiryMap::iterator it = table.begin(); it != table.end();) {
        if (it->second < now) {
            expired.push_back(it->first);
            // erase returns the next entry; advancing the erased iterator would be undefined.
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    // Names the caller left in `expired` from before count too, so start with an empty vector to
    // learn about this sweep alone.
    return !expired.empty();
}

GameContract::ConsumableTimeSeq listUnexpired(const ExpiryMap& table, const eng::Handle<eng::Clock>& wall) {
    const IceUtil::Time now = wall->now();
    GameContract::ConsumableTimeSeq pairs;
    for (ExpiryMap::const_iterator it = table.begin(); it != table.end(); ++it) {
        if (it->second > now) {
            GameContract::ConsumableTime pair;
            pair.consumable = it->first;
            // 2.9 seconds left travel as 2, and an entry with 0.4 seconds left is still listed,
            // with 0.
            pair.expiry = (it->second - now).toSeconds();
            pairs.push_back(pair);
        }
    }
    return pairs;
}

ExpiryMap toExpiryMap(const GameContract::ConsumableTimeSeq& pairs, const eng::Handle<eng::Clock>& wall) {
    const IceUtil::Time now = wall->now();
    ExpiryMap table;
    for (GameContract::ConsumableTimeSeq::const_iterator it = pairs.begin(); it != pairs.end(); ++it) {
        // The clamp precedes the conversion: 10^12 seconds are 10^18 microseconds, which leaves
        // room below the 64-bit limit of about 9.2 * 10^18 for adding now. Negative seconds give a
        // time already past.
        table.insert(ExpiryMap::value_type(it->consumable, now + IceUtil::Time::seconds(std::max(-MAX_SECONDS, std::min(it->expiry, MAX_SECONDS)))));
    }
    return table;
}

} // namespace LevelServer
