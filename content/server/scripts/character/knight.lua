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
        level:addCharacter(character)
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

-- The slash: shown to every player at the point aimed at, on the first target hit; the level
-- hears of each strike.
function Knight:performAbility(index, variation, targets, pick, actor)
    local targetId = ""
    if targets[1] ~= nil then
        targetId = targets[1].id
    end
    self.object:actionPerformed(index, pick, variation, false, targetId, {})
    local level = currentLevel()
    if level ~= nil and level.struck ~= nil then
        level:struck(self.object, index, targetId)
    end
end

return Knight
