-- The wolf: waits where it stands until a knight strikes it. The level shows it once a player
-- is in.
local Wolf = {}

function Wolf.configure(builder)
    builder:setSpeed(3)
    builder:setSize(0.6)
    builder:setHeight(1)
    builder:setTotalHealth(30)
    builder:setImmobile(true)
    builder:setVulnerable(true)
end

function Wolf:initialize(monster)
    self.object = monster
    local level = currentLevel()
    if level ~= nil and level.addMonster ~= nil then
        level:addMonster(monster)
    end
end

function Wolf:describe()
    return "wolf"
end

return Wolf
