// The content the session-server tests read: a stub script engine that answers the metadata
// queries from "key=value" words in the definitions, and a small catalogue served from a zip
// archive made in code.
//
//   levels      meadow (unlocked by default), castle (locked), secret (unlisted)
//   characters  mage and knight (starting, in that catalogue order), ghost (unavailable)
//   relics      fang (listed), crown (hidden by the engine), TEST.x (the engine fails on it)
//   coins       small (100 coins)
//   upgrades    config.upgrades: 10 25 50
#ifndef THQ_TESTS_SERVER_SERVER_CATALOGUEFIXTURE_H
#define THQ_TESTS_SERVER_SERVER_CATALOGUEFIXTURE_H

#include "util/AssetCache.h"

#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <eng/Handle>

#include <string>

namespace cataloguetest {

// stripDependents drops "deps=..." words; the test relic fails every call that names it.
const char* const STUB_ENGINE = R"LUA(
local Engine = {}

local function flag(text, key)
    return string.find(text, key .. "=true", 1, true) ~= nil
end

local function value(text, key)
    return string.match(text, key .. "=(%S+)")
end

local function refuseTest(id)
    if string.find(id, "relic.TEST.", 1, true) == 1 then
        error("test relic " .. id .. " reached the engine", 0)
    end
end

function Engine.enter() end

function Engine.stripDependents(assetId, text)
    refuseTest(assetId.name)
    return (string.gsub(text, "%s*deps=%S*", "")), {}
end

function Engine.getLevelMetadata(id, text)
    return value(text, "text") or "", flag(text, "unlockedByDefault"), flag(text, "listed")
end

function Engine.getCharacterMetadata(id, text)
    if flag(text, "fail") then
        error("bad character " .. id, 0)
    end
    return flag(text, "starting"), flag(text, "available")
end

function Engine.getRelicMetadata(id, text)
    refuseTest(id)
    return flag(text, "hidden")
end

function Engine.getCoinsMetadata(id, text)
    return tonumber(value(text, "coins"))
end

function Engine.getUpgradeCosts(id, text)
    local costs = {}
    for cost in string.gmatch(text, "%d+") do
        costs[#costs + 1] = tonumber(cost)
    end
    return costs
end

return Engine
)LUA";

inline testsupport::ZipBuilder catalogue() {
    testsupport::ZipBuilder zip;
    zip.add("scripts/serverengine.lua", STUB_ENGINE)
        .add("sgo/level.meadow", "text=Meadow unlockedByDefault=true listed=true deps=sgo/monster.wolf")
        .add("sgo/level.castle", "text=Castle listed=true")
        .add("sgo/level.secret", "text=Secret unlockedByDefault=true")
        .add("sgo/character.mage", "starting=true available=true")
        .add("sgo/character.knight", "starting=true available=true")
        .add("sgo/character.ghost", "starting=true")
        .add("sgo/relic.fang", "")
        .add("sgo/relic.crown", "hidden=true")
        .add("sgo/relic.TEST.x", "")
        .add("sgo/coins.small", "coins=100")
        .add("sgo/config.upgrades", "costs: 10 25 50")
        .add("cgo/hud.minimap", "client deps=x");
    return zip;
}

// The archive's locators live as long as the object.
class ContentArchive {
public:
    explicit ContentArchive(const testsupport::ZipBuilder& zip = catalogue())
        : m_cache(new LevelServer::AssetCache(zip.write(m_dir.file("00000000")))) {}

    const testsupport::TempDir& dir() const { return m_dir; }

private:
    testsupport::TempDir m_dir;
    eng::Handle<LevelServer::AssetCache> m_cache;
};

} // namespace cataloguetest

#endif
