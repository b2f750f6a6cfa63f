-- The wolf. Left alone it walks back and forth between where it was placed and a point 1.5 units
-- nearer the entrance on both axes, resting 3 s at each end. Once the level has opened, when a
-- standing hero comes within SIGHT (from the near end of its walk it sees the entrance), or
-- strikes it, it hunts that hero: it runs at the hero (the monster's pursuit steering) and bites
-- whenever the hero is within REACH, every BITE_INTERVAL seconds. It gives up when the hero falls
-- (it stands over the fallen hero for LINGER seconds) or gets farther than LEASH away, and walks
-- home. The level shows it once a player is in, gives it the level's time (`act`), keeps its
-- health and drives it out.
local Wolf = {}

-- Seconds of rest at each end of the walk, and its speed in units per second.
local REST = 3
local SPEED = 1
-- The far end of the walk, from where the wolf stands.
local OFFSET = Vector(-1.5, 0, -1.5)
-- How near a hero must come for the wolf to hunt it, and how far away it lets the hero go.
local SIGHT = 4
local LEASH = 6
-- The bite: how near the hero must be (centre to centre, on the ground), what it takes off the
-- hero's health, and the seconds between two bites.
local REACH = 1.6
local BITE_DAMAGE = 20
local BITE_INTERVAL = 1.2
-- Seconds it stands over a hero it has felled before it goes home.
local LINGER = 5

function Wolf.configure(builder)
    builder:setSpeed(4)
    builder:setSize(0.6)
    builder:setHeight(1)
    builder:setTotalHealth(30)
    -- It walks, from exactly where the level put it (so that both ends of its walk are known).
    builder:setImmobile(false)
    builder:setUseExactPosition(true)
    builder:setVulnerable(true)
    -- The hunt: it heads for the place beside the hero that the hero hands out (a pursuit range of
    -- 0), at full pursuit; it keeps apart from other monsters.
    builder:setMaxAcceleration(24)
    builder:setMinPursuitRange(0)
    builder:setMaxPursuitRange(0)
    builder:setDodgeAmplitude(0)
    builder:setDodgeFrequency(0)
    builder:setWeightSeparation(1)
    builder:setWeightWander(0)
    builder:setWeightSeek(0)
    builder:setWeightArrive(1)
    builder:setWeightPursuit(1)
    builder:setWeightFlee(0)
end

function Wolf:initialize(monster)
    self.object = monster
    self.cooldown = 0
    local level = currentLevel()
    if level ~= nil and level.addMonster ~= nil then
        level:addMonster(monster, self)
    end
end

function Wolf:describe()
    return "wolf"
end

local function distance(a, b)
    return math.sqrt((a.x - b.x) ^ 2 + (a.z - b.z) ^ 2)
end

-- The level's time, once the wolf is shown.
function Wolf:act(elapsedMilliseconds)
    local seconds = elapsedMilliseconds / 1000
    if self.home == nil then
        local at = self.object:getPosition()
        self.home = Vector(at.x, at.y, at.z)
        self.away = self.home + OFFSET
        self.target = self.away
        self.rest = REST
    end
    self.cooldown = math.max(self.cooldown - seconds, 0)
    local level = currentLevel()
    if self.prey ~= nil and not level:isHunted(self.prey) then
        self:giveUp(LINGER)
    end
    if self.prey == nil then
        local hero = level:nearestHero(self.object:getPosition(), SIGHT)
        if hero ~= nil then
            self:hunt(hero)
        else
            self:walk(seconds)
        end
        return
    end
    local d = distance(self.object:getPosition(), self.prey:getPosition())
    if d > LEASH then
        self:giveUp(0)
    elseif d <= REACH and self.cooldown <= 0 then
        self.cooldown = BITE_INTERVAL
        level:bite(self.object, self.prey, BITE_DAMAGE)
    end
end

-- A hero's strike that did not drive it out turns it on that hero.
function Wolf:struckBy(character)
    if self.prey == nil and currentLevel():isHunted(character) then
        self:hunt(character)
    end
end

function Wolf:hunt(character)
    if self.walking then
        self.object:stopDirectMove()
        self.walking = false
    end
    self.prey = character
    self.object:enableSteering()
    self.object:startPursue(character)
end

-- Back to its walk, starting with the way home after `rest` seconds.
function Wolf:giveUp(rest)
    self.prey = nil
    self.object:stopPursue()
    self.object:clearVictim()
    self.object:disableSteering()
    self.target = self.home
    self.rest = rest
end

-- Rests, then walks to the other end.
function Wolf:walk(seconds)
    if self.walking then
        return
    end
    self.rest = self.rest - seconds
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
