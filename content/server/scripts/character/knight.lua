-- The knight: a sword fighter with a slash at what the player aims at and a dash (ability 2).
local Knight = {}

-- The player's two heroes come in with their definitions' health and speed; the second one waits
-- with its own until the player swaps.
function Knight.configure(builder, instance)
    local hero = instance.properties
    builder:setSpeed(hero.speed or 6.5)
    builder:setSize(0.5)
    builder:setHeight(2)
    builder:setTotalHealth(hero.health or 120)
    builder:setAbilities({ "ability.knight.slash", "ability.knight.dash" })
    local alternate = builder:getAlternateCharacter()
    if alternate ~= nil and alternate ~= "" then
        instance.alternate = definitionProperties(alternate)
        builder:setAlternateTotalHealth(instance.alternate.health or 120)
    end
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

-- The player swaps heroes: the other one comes in with its total health and speed (the
-- character keeps each hero's health and dead mark and tells every player).
function Knight:swap(noEnergy)
    if self.alternate == nil then
        return
    end
    self.alternateActive = not self.alternateActive
    local hero = self.alternateActive and self.alternate or self.properties
    self.object:swap(not self.alternateActive, hero.health or 120, hero.speed or 6.5)
    local level = currentLevel()
    if level ~= nil and level.swapped ~= nil then
        level:swapped(self.object, hero.health or 120)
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
