// The script engine of the level tests' content archives, also run by the level benchmark: the
// game-object id names the script, whose class may configure the builder.
//
//     testsupport::ZipBuilder zip;
//     zip.add("scripts/serverengine.lua", levelsupport::ENGINE).add("scripts/prop/coin.lua", COIN);
#ifndef THQ_TESTS_SERVER_LEVEL_LEVELSCRIPTENGINE_H
#define THQ_TESTS_SERVER_LEVEL_LEVELSCRIPTENGINE_H

namespace levelsupport {

// The script engine of the level tests: the game-object id names the script, whose class may
// configure the builder. Every load ("load <kind> <id> for <builder id>", or without the builder
// where there is none), activation and deactivation is appended to the global `calls`.
const char* const ENGINE = R"LUA(
calls = {}

function Vector(x, y, z)
    return { x = x, y = y, z = z }
end

local function note(text)
    calls[#calls + 1] = text
end

local Engine = {}
function Engine.enter() end
function Engine.activate(level, scriptable) note("activate " .. scriptable:getId()) end
function Engine.deactivate(level, scriptable) note("deactivate " .. scriptable:getId()) end
function Engine.activateBatch(level, list) end
function Engine.deactivateBatch(level, list) end
function Engine.loadSGO(kind, id, extra, builder)
    local chunk, message = kvx.loadresource(id)
    if not chunk then
        error(message, 0)
    end
    local class = chunk()
    local loaded = "load " .. kind .. " " .. id
    if builder then
        if class.configure then
            class.configure(builder)
        end
        loaded = loaded .. " for " .. builder:getId()
    end
    note(loaded)
    return setmetatable({ sgo = id }, { __index = class })
end
return Engine
)LUA";

} // namespace levelsupport

#endif
