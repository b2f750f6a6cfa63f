-- The knight: a sword fighter with a slash at what the player aims at and a dash (ability 2).
local Knight = {}

function Knight.configure(builder)
    builder:setSpeed(6.5)
    builder:setSize(0.5)
    builder:setHeight(2)
    builder:setTotalHealth(120)
    builder:setAbilities({ "ability.knight.slash", "ability.knight.dash" })
end

function Knight:initialize(character)
    self.object = character
    self.health = self.properties.health
    local level = currentLevel()
    if level ~= nil and level.addCharacter ~= nil then
        level:addCharacter(character, self.health)
    end
end

-- The level counts its players' deaths.
function Knight:kill()
    local level = currentLevel()
    if level ~= nil and level.died ~= nil then
        level:died(self.object)
    end
end

function Knight:describe()
    return "knight"
end

-- The slash: shown to every player at the point aimed at, on the first target hit, with what
-- the level says it did there (the level hears of each strike).
function Knight:performAbility(index, variation, targets, pick, actor)
    local targetId = ""
    if targets[1] ~= nil then
        targetId = targets[1].id
    end
    local results = {}
    local level = currentLevel()
    if level ~= nil and level.struck ~= nil then
        results = level:struck(self.object, index, targetId) or {}
    end
    self.object:actionPerformed(index, pick, variation, false, targetId, results)
end

-- The level brings a fallen hero back (where, and with what effect, is the level's).
function Knight:resurrect(reviverId, position, cause)
    local level = currentLevel()
    if level ~= nil and level.resurrect ~= nil then
        level:resurrect(self.object, position, cause)
    end
end

return Knight
