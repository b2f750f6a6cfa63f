-- The field: a fight with its wolf. The wolf appears when the first player comes in and acts on
-- the level's tick (its script says how: it walks to and fro, and once the level has opened it
-- hunts and bites a hero who comes near; until then the game waits for other players). Nothing is
-- won or lost before the level has opened: a strike then does no harm and counts nothing, and a
-- hero's client that reports no health left fells nobody. Once it has opened, a hero's slash that
-- lands on the wolf takes STRIKE_DAMAGE of its health; the strike that takes the last drives it
-- out: it falls, and a moment later the level ends, won. A bite that the bitten hero's client
-- confirms takes the bite's damage off that hero; the bite that takes the last fells the hero. A
-- fallen hero comes back at the field's entrance when its player asks to go back to the
-- checkpoint (the death menu), for one of the player's lives; a team mate who brings it back
-- (holding the use key over it) does so where it lies, for nothing.
--
-- The end shows each player's strikes, hits and deaths, gives the hero who drove the wolf out the
-- goal's XP, and names the field again as the next level, so that the players are moved on into
-- its lobby.
local Field = {}

-- The goal the hero who drives the wolf out completes, and its reward.
local GOAL = "goal.field.wolf"
local GOAL_XP = 500
-- The level the players go on to.
local NEXT_LEVEL = "field"
-- The columns of the results, in order.
local STATS = { "Strikes", "Hits", "Deaths" }
-- What a hero's slash that lands takes off a monster's health.
local STRIKE_DAMAGE = 10
-- Seconds between the fall of the last monster and the end of the level, so that the players see
-- it fall.
local END_DELAY = 2
-- The field's one checkpoint is its entrance (the access point "start" of its level description),
-- where a fallen hero comes back.
local ENTRANCE = Vector(2, 0, 2)
-- The effect that plays while a hero comes back (its FX fires the hero's "resurrect" keyframe).
local RESURRECT_EFFECT = "\"entityfx.resurrect.01\""

function Field:initialize(level)
    self.level = level
    self.monsters = self.monsters or {}
    self.heroes = self.heroes or {}
    self.bites = {}
end

function Field:describe()
    return "field"
end

-- The level's monsters report here while the level is built, with their scripts: a script that
-- acts (the wolf) is given the level's time, and the monster's health is kept here.
function Field:addMonster(monster, script)
    self.monsters = self.monsters or {}
    local health = 1
    if script ~= nil and script.properties ~= nil and script.properties.health ~= nil then
        health = script.properties.health
    end
    self.monsters[#self.monsters + 1] = { monster = monster, script = script, health = health }
end

-- The entry of the monster of id `id`; nil for anything else.
function Field:findMonster(id)
    for _, entry in ipairs(self.monsters or {}) do
        if entry.monster:getId() == id then
            return entry
        end
    end
    return nil
end

-- A player's figures, by user id; players are listed in the order they came in.
function Field:playerStats(character)
    local id = character:getUserId()
    self.stats = self.stats or {}
    self.players = self.players or {}
    local stats = self.stats[id]
    if stats == nil then
        stats = { Strikes = 0, Hits = 0, Deaths = 0 }
        self.stats[id] = stats
        self.players[#self.players + 1] = id
    end
    return stats
end

-- The players' heroes report here when they come in, with their health, and the level keeps
-- whether each stands and how much health it has left, by the hero's id.
function Field:addCharacter(character, health)
    self:playerStats(character)
    self.heroes = self.heroes or {}
    local total = health or 1
    self.heroes[character:getId()] = { character = character, alive = true, health = total, total = total }
end

-- The player swapped heroes: the hero that comes in brings its own health and whether it stands
-- (at first its definition's full health), and the one that goes out keeps its own until it
-- comes back.
function Field:swapped(character, total)
    local hero = self.heroes and self.heroes[character:getId()]
    if hero == nil then
        return
    end
    local incoming = hero.waiting or { alive = true, health = total, total = total }
    hero.waiting = { alive = hero.alive, health = hero.health, total = hero.total }
    hero.alive, hero.health, hero.total = incoming.alive, incoming.health, incoming.total
end

-- The lobby's countdown has ended: the game is on.
function Field:unlock()
    self.unlocked = true
end

-- The standing hero nearest to `at` within `range` (horizontally), or nil; none before the level
-- has opened.
function Field:nearestHero(at, range)
    if not self.unlocked then
        return nil
    end
    local best, bestDistance = nil, range
    for _, hero in pairs(self.heroes or {}) do
        if hero.alive then
            local p = hero.character:getPosition()
            local d = math.sqrt((p.x - at.x) ^ 2 + (p.z - at.z) ^ 2)
            if d <= bestDistance then
                best, bestDistance = hero.character, d
            end
        end
    end
    return best
end

-- Whether the hero of that character stands.
function Field:isStanding(character)
    local hero = self.heroes and self.heroes[character:getId()]
    return hero ~= nil and hero.alive and not self.ended
end

-- Whether a monster may hunt the hero of that character: it stands, and the level has opened.
function Field:isHunted(character)
    return self.unlocked and self:isStanding(character)
end

-- A monster bites a hero for `damage`: every player sees the bite, and the bitten hero's client
-- decides whether it lands (the hero may have stepped out of its reach) and confirms it; the
-- bite that would take the hero's last health is sent as a death.
function Field:bite(monster, character, damage)
    local hero = self.heroes[character:getId()]
    if hero == nil or not hero.alive or self.ended then
        return
    end
    local resultId = self.level:generateId()
    local died = hero.health - damage <= 0
    self.bites[resultId] = { hero = character:getId(), damage = damage, died = died }
    local hit = HitResult(character:getId(), 0, damage, died, true, resultId, false, false, {}, {}, false)
    monster:actionPerformed(1, character:getPosition(), "bite", false, character:getId(), { hit })
end

-- A client's verdict on a bite: the other players hear it; a bite that landed takes its damage,
-- or fells the hero when it was sent as a death.
function Field:confirmResultHit(resultId, hit, health)
    local bite = self.bites[resultId]
    if bite == nil then
        return
    end
    self.bites[resultId] = nil
    self.level:notifyHitConfirm(resultId, hit, health)
    local hero = self.heroes[bite.hero]
    if not hit or hero == nil or not hero.alive or self.ended then
        return
    end
    if bite.died then
        self:fell(hero.character)
    else
        hero.health = hero.health - bite.damage
    end
end

-- A hero has fallen: a bite felled it, or its client reported no health left. Before the level
-- has opened nothing can have hurt it, and no death counts.
function Field:fell(character)
    local hero = self.heroes[character:getId()]
    if hero == nil or not hero.alive or not self.unlocked or self.ended then
        return
    end
    hero.alive = false
    hero.health = 0
    character:kill()
    local stats = self:playerStats(character)
    stats.Deaths = stats.Deaths + 1
end

-- The hero's script reports a death that its client reported.
function Field:died(character)
    self:fell(character)
end

-- A player asks to go back to the checkpoint (the death menu's CHECKPOINT, or its countdown):
-- every fallen hero comes back at the entrance, each for one of its player's lives, with full
-- health like the others.
function Field:restoreFromCheckpoint(checkpoint)
    if self.ended then
        return
    end
    local fallen = false
    for _, hero in pairs(self.heroes) do
        if not hero.alive then
            fallen = true
            hero.character:addLives(-1, true)
        end
    end
    if not fallen then
        return
    end
    self.level:restoreCharacters()
    for _, hero in pairs(self.heroes) do
        hero.health = hero.total
        if hero.waiting ~= nil then
            hero.waiting.alive = true
            hero.waiting.health = hero.waiting.total
        end
    end
end

-- A hero's script asks the level to bring its hero back: at the entrance when it goes back to the
-- checkpoint, else where the level found it a place.
function Field:resurrect(character, position, cause)
    local hero = self.heroes[character:getId()]
    if hero == nil or hero.alive or self.ended then
        return
    end
    local at = position
    if cause == "checkpoint" then
        at = ENTRANCE
    end
    hero.alive = true
    hero.health = hero.total
    character:resurrect(at, 100, EntityEffect(self.level:generateId(), character:getId(), RESURRECT_EFFECT))
end

-- The level's clock: the shown monsters act until the level has ended; once the last has fallen,
-- the level ends after END_DELAY.
function Field:tick(elapsedMilliseconds)
    if not self.spawned or self.ended then
        return
    end
    for _, entry in ipairs(self.monsters) do
        if entry.falling then
            entry.falling = false
            self.level:killMonster(entry.monster, false)
        end
    end
    if self.winner ~= nil then
        self.endIn = self.endIn - elapsedMilliseconds / 1000
        if self.endIn <= 0 then
            self:finish()
        end
        return
    end
    for _, entry in ipairs(self.monsters) do
        if entry.health > 0 and entry.script ~= nil and entry.script.act ~= nil then
            entry.script:act(elapsedMilliseconds)
        end
    end
end

function Field:startMonsterAi()
    if self.spawned then
        return
    end
    self.spawned = true
    for _, entry in ipairs(self.monsters or {}) do
        self.level:spawn(entry.monster, "", 0)
    end
end

-- A character's ability landed on `targetId` (empty: on nothing); the id is the one the client
-- named. Answers the results that the strike shows: a hit on one of the field's monsters takes
-- STRIKE_DAMAGE of its health, and the hit that takes the last drives it out. Before the level has
-- opened a strike is shown as a miss and counts nothing.
function Field:struck(character, ability, targetId)
    if not self.unlocked or self.ended or self.winner ~= nil then
        return {}
    end
    local stats = self:playerStats(character)
    stats.Strikes = stats.Strikes + 1
    local entry = nil
    if targetId ~= "" then
        entry = self:findMonster(targetId)
    end
    if entry == nil or entry.health <= 0 or not self:isStanding(character) then
        return {}
    end
    stats.Hits = stats.Hits + 1
    entry.health = math.max(entry.health - STRIKE_DAMAGE, 0)
    entry.monster:setCurrentHealth(entry.health, character:getId())
    local driven = entry.health == 0
    if driven then
        self:drivenOut(entry, character)
    elseif entry.script ~= nil and entry.script.struckBy ~= nil then
        entry.script:struckBy(character)
    end
    return { HitResult(targetId, 0, STRIKE_DAMAGE, driven, false, "", false, false, {}, {}, false) }
end

-- The monster falls at the level's next tick, after the strike that felled it has gone out; the
-- hero who drove it out has completed the field and its goal once every monster has fallen.
function Field:drivenOut(entry, character)
    entry.falling = true
    for _, other in ipairs(self.monsters) do
        if other.health > 0 then
            return
        end
    end
    self.winner = character
    self.endIn = END_DELAY
end

-- Ends the level, won by the hero who drove the last monster out.
function Field:finish()
    self.ended = true
    local character = self.winner
    local striker = character:getUserId()
    character:recordLevel("field")
    character:recordGoals({ GOAL })
    character:giveCurrency(GOAL_XP, false)
    self.level:luaEndLevel(NEXT_LEVEL, 1, self:results(), { RewardInfo(striker, "", GOAL, "", GOAL_XP, 0, 0) },
        self:goalStates(striker), {})
end

-- Every player's figures, one row each.
function Field:results()
    local values = {}
    for i, id in ipairs(self.players) do
        local row = {}
        for j, name in ipairs(STATS) do
            row[j] = self.stats[id][name]
        end
        values[i] = row
    end
    return LevelStats(self.players, {}, STATS, values, 0, 0, 0, 0)
end

-- The goal's state for every player: completed by the striker only.
function Field:goalStates(striker)
    local goals = {}
    for _, id in ipairs(self.players) do
        local done = id == striker
        goals[id] = { GoalInfo(GOAL, done, false, false, false, done and 1 or 0, 1) }
    end
    return goals
end

return Field
