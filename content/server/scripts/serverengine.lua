-- The level server's script engine. The scripting manager runs this chunk with the argument
-- "serverengine" and keeps the Engine table that it returns: every call of the server into a
-- level's scripts goes through that table or through the script instances that it makes.
--
-- Scripts are files "<kind>/<name>.lua" of the script folders (level/generic.lua,
-- character/knight.lua). A script returns its class: a table of the callbacks that differ from
-- the defaults of ScriptObject below. Engine.load makes an instance of a class for a builder;
-- the server then calls the instance's callbacks with the instance as self. A class may also
-- define configure(builder, instance), called once while its object is built (before the object
-- exists), to set what the builder holds: speed, size, health, abilities and so on; the instance
-- already holds the properties of its definition, and may keep what the builder tells of the
-- object for its callbacks.
--
-- Each level runs in a Lua state of its own. The instance of the level's own script is what
-- currentLevel() answers there, so that other scripts can report to it (nil while there is none).
--
-- Game-object definitions (the folder sgo) are Lua table chunks, run in text mode without
-- access to any global:
--
--     return {
--         script = "knight",                  -- a script in the folder of the object's kind
--         properties = { health = 120 },      -- copied onto every instance
--         metadata = { starting = true, available = true },   -- what the session service reads
--         dependents = { { name = "cgo.sword", type = "CGO" } },
--     }
--
-- metadata holds, by kind of definition: characters starting and available; coin packs coins;
-- relics unlisted; levels text, unlockedByDefault and listed; the upgrade configuration costs.

local mode = ...
if mode ~= "serverengine" then
    error("serverengine must be run with the argument \"serverengine\", not " .. tostring(mode), 0)
end

-- Positions and directions. The server makes them with Vector(x, y, z) and reads the fields x,
-- y and z of any table it is given.
local VectorMethods = {}
local VectorMeta = { __index = VectorMethods }

function Vector(x, y, z)
    return setmetatable({ x = x or 0, y = y or 0, z = z or 0 }, VectorMeta)
end

function VectorMeta.__add(a, b)
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z)
end

function VectorMeta.__sub(a, b)
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z)
end

function VectorMeta.__mul(a, b)
    if type(a) == "number" then
        return Vector(a * b.x, a * b.y, a * b.z)
    elseif type(b) == "number" then
        return Vector(a.x * b, a.y * b, a.z * b)
    end
    error("a Vector is multiplied by a number", 2)
end

function VectorMeta.__unm(a)
    return Vector(-a.x, -a.y, -a.z)
end

function VectorMeta.__eq(a, b)
    return a.x == b.x and a.y == b.y and a.z == b.z
end

function VectorMeta.__tostring(v)
    return string.format("(%g, %g, %g)", v.x, v.y, v.z)
end

function VectorMethods:dot(other)
    return self.x * other.x + self.y * other.y + self.z * other.z
end

function VectorMethods:length()
    return math.sqrt(self:dot(self))
end

function VectorMethods:distance(other)
    return (self - other):length()
end

function VectorMethods:normalized()
    local length = self:length()
    if length == 0 then
        return Vector(0, 0, 0)
    end
    return Vector(self.x / length, self.y / length, self.z / length)
end

-- The engine's own log; a state without the script logger logs nothing.
local log = LuaLogger and LuaLogger("serverengine")

local function info(text)
    if log then
        log:info(text)
    end
end

-- What every script instance answers when its class does not.
local ScriptObject = {}
ScriptObject.__index = ScriptObject

function ScriptObject:initialize(object)
    self.object = object
end

function ScriptObject:describe()
    return self.script
end

function ScriptObject:getSGO()
    return self.sgo or ""
end

function ScriptObject:getHighlightLinks()
    return {}
end

function ScriptObject:usePowerup()
    return false
end

local IGNORED_CALLBACKS = {
    -- level
    "confirmResultHit", "restoreFromCheckpoint", "setDifficulty", "startMonsterAi", "finishLevel", "unlock", "tick",
    -- every entity
    "kill", "directMoveFinished",
    -- props and scene objects
    "activate", "pickup", "finishedMove",
    -- characters
    "deactivate", "dumpState", "interact", "performAbility", "setAbilityMode", "ping", "publishGoalState",
    "restore", "resurrect", "resurrectFinished", "setStatus", "slashCommand", "updateOngoingAbility",
    "endOngoingAbility", "cameraPanArrived", "cameraPanReturned", "swap", "auraEnter", "auraLeave", "setRooted",
    "achieve", "removeConsumable",
}
for _, name in ipairs(IGNORED_CALLBACKS) do
    ScriptObject[name] = function() end
end

-- Classes by script path, each loaded once.
local classes = {}

local function loadClass(kind, name)
    local path = kind .. "/" .. name
    local class = classes[path]
    if class then
        return class, path
    end
    local chunk, message = kvx.loadresource(path)
    if not chunk then
        error(message, 0)
    end
    class = chunk(path)
    if type(class) ~= "table" then
        error("script '" .. path .. "' returned no class", 0)
    end
    class.__index = class
    setmetatable(class, ScriptObject)
    classes[path] = class
    return class, path
end

local levelScript

function currentLevel()
    return levelScript
end

local function newInstance(kind, name, extra, builder, properties)
    local class, path = loadClass(kind, name)
    local instance = setmetatable({ kind = kind, script = path, extra = extra, properties = {} }, class)
    for key, value in pairs(properties or {}) do
        instance.properties[key] = value
    end
    if builder ~= nil then
        instance.id = builder:getId()
        if class.configure then
            class.configure(builder, instance)
        end
    end
    if kind == "level" then
        levelScript = instance
    end
    return instance
end

local function readDefinition(id, text)
    if type(text) ~= "string" or text == "" then
        error("no definition for '" .. tostring(id) .. "'", 0)
    end
    local chunk, message = loadstring(text, "=sgo/" .. id)
    if not chunk then
        error(message, 0)
    end
    setfenv(chunk, {})
    local definition = chunk()
    if type(definition) ~= "table" then
        error("the definition of '" .. id .. "' is no table", 0)
    end
    return definition
end

local function metadataOf(id, text)
    return readDefinition(id, text).metadata or {}
end

local Engine = {}
-- Scriptables between activate and deactivate, by id.
local active = {}
-- Engine calls since the last profile, by function.
local calls = {}

-- Runs before every other Engine call.
function Engine.enter()
    Engine.time = kvx.gettime()
    return Engine.time
end

local function activate(scriptable)
    active[scriptable:getId()] = scriptable
end

local function deactivate(scriptable)
    active[scriptable:getId()] = nil
end

function Engine.activate(level, scriptable)
    activate(scriptable)
end

function Engine.activateBatch(level, scriptables)
    for i = 1, #scriptables do
        activate(scriptables[i])
    end
end

function Engine.deactivate(level, scriptable)
    deactivate(scriptable)
end

function Engine.deactivateBatch(level, scriptables)
    for i = 1, #scriptables do
        deactivate(scriptables[i])
    end
end

function Engine.garbageCollect()
    collectgarbage("collect")
end

function Engine.printMemory()
    info(string.format("Lua memory in use: %.1f KB", collectgarbage("count")))
end

function Engine.profile()
    local names = {}
    for name in pairs(calls) do
        names[#names + 1] = name
    end
    table.sort(names)
    for _, name in ipairs(names) do
        info(string.format("Engine.%s: %d calls", name, calls[name]))
    end
    calls = {}
end

function Engine.load(kind, name, extra, builder)
    return newInstance(kind, name, extra, builder)
end

function Engine.loadSGO(kind, id, extra, builder)
    local definition = readDefinition(id, kvx.loadsgo(id))
    if type(definition.script) ~= "string" then
        error("the definition of '" .. id .. "' names no script", 0)
    end
    local instance = newInstance(kind, definition.script, extra, builder, definition.properties)
    instance.sgo = id
    return instance
end

-- The properties of another game object's definition (a player's second hero), as a fresh table.
function definitionProperties(id)
    local properties = {}
    for key, value in pairs(readDefinition(id, kvx.loadsgo(id)).properties or {}) do
        properties[key] = value
    end
    return properties
end

function Engine.stripDependents(assetId, text)
    local dependents = {}
    for i, dependent in ipairs(readDefinition(assetId.name, text).dependents or {}) do
        dependents[i] = { name = dependent.name, type = dependent.type or "SGO" }
    end
    return text, dependents
end

function Engine.getCharacterMetadata(id, text)
    local metadata = metadataOf(id, text)
    return metadata.starting == true, metadata.available == true
end

function Engine.getCoinsMetadata(id, text)
    return metadataOf(id, text).coins or 0
end

function Engine.getRelicMetadata(id, text)
    return metadataOf(id, text).unlisted == true
end

function Engine.getLevelMetadata(id, text)
    local metadata = metadataOf(id, text)
    return metadata.text or "", metadata.unlockedByDefault == true, metadata.listed == true
end

function Engine.getUpgradeCosts(id, text)
    return metadataOf(id, text).costs or {}
end

for name, call in pairs(Engine) do
    if type(call) == "function" then
        Engine[name] = function(...)
            calls[name] = (calls[name] or 0) + 1
            return call(...)
        end
    end
end

return Engine
