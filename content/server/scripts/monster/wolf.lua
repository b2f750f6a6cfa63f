-- The wolf: once the level shows it, it walks back and forth between where it was placed and a
-- point 1.5 units nearer the entrance on both axes, resting 3 s at each end, until a knight's
-- strike ends the level. The level shows it once a player is in and ticks its walk.
local Wolf = {}

-- Seconds of rest at each end of the walk, and its speed in units per second.
local REST = 3
local SPEED = 1
-- The far end of the walk, from where the wolf stands.
local OFFSET = Vector(-1.5, 0, -1.5)

function Wolf.configure(builder)
    builder:setSpeed(3)
    builder:setSize(0.6)
    builder:setHeight(1)
    builder:setTotalHealth(30)
    -- It walks, from exactly where the level put it (so that both ends are known points).
    builder:setImmobile(false)
    builder:setUseExactPosition(true)
    builder:setVulnerable(true)
end

function Wolf:initialize(monster)
    self.object = monster
    local level = currentLevel()
    if level ~= nil and level.addMonster ~= nil then
        level:addMonster(monster, self)
    end
end

function Wolf:describe()
    return "wolf"
end

-- The level's tick, once the wolf is shown: rests, then walks to the other end.
function Wolf:walk(elapsedMilliseconds)
    if self.walking then
        return
    end
    if self.home == nil then
        local at = self.object:getPosition()
        self.home = Vector(at.x, at.y, at.z)
        self.away = self.home + OFFSET
        self.target = self.away
        self.rest = REST
    end
    self.rest = self.rest - elapsedMilliseconds / 1000
    if self.rest > 0 then
        return
    end
    self.walking = true
    self.object:startDirectMove(self.target, SPEED, "WALK")
end

function Wolf:directMoveFinished()
    self.walking = false
    self.rest = REST
    if self.target == self.away then
        self.target = self.home
    else
        self.target = self.away
    end
end

return Wolf
