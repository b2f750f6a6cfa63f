-- The field: its monsters appear when the first player comes in, walk as their scripts say while
-- the level ticks, and the level ends, won, once a player's strike lands on one of them (the
-- wolf); the striker has completed the field and its goal. The end shows each player's strikes,
-- hits and deaths, gives the striker the goal's XP, and names the field again as the next level,
-- so that the players are moved on into its lobby.
local Field = {}

-- The goal the striker completes, and its reward.
local GOAL = "goal.field.wolf"
local GOAL_XP = 500
-- The level the players go on to.
local NEXT_LEVEL = "field"
-- The columns of the results, in order.
local STATS = { "Strikes", "Hits", "Deaths" }

function Field:initialize(level)
    self.level = level
    self.monsters = self.monsters or {}
end

function Field:describe()
    return "field"
end

-- The level's monsters report here while the level is built; a monster whose script walks
-- passes that script too.
function Field:addMonster(monster, walker)
    self.monsters = self.monsters or {}
    self.monsters[#self.monsters + 1] = monster
    if walker ~= nil and walker.walk ~= nil then
        self.walkers = self.walkers or {}
        self.walkers[#self.walkers + 1] = walker
    end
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

-- The players' characters report here when they come in, and when they die.
function Field:addCharacter(character)
    self:playerStats(character)
end

function Field:died(character)
    if not self.ended then
        local stats = self:playerStats(character)
        stats.Deaths = stats.Deaths + 1
    end
end

-- The level's clock: the shown monsters walk until the level has ended.
function Field:tick(elapsedMilliseconds)
    if not self.spawned or self.ended then
        return
    end
    for _, walker in ipairs(self.walkers or {}) do
        walker:walk(elapsedMilliseconds)
    end
end

function Field:startMonsterAi()
    if self.spawned then
        return
    end
    self.spawned = true
    for _, monster in ipairs(self.monsters or {}) do
        self.level:spawn(monster, "", 0)
    end
end

-- Whether `id` names one of the field's own monsters.
function Field:isMonster(id)
    for _, monster in ipairs(self.monsters or {}) do
        if monster:getId() == id then
            return true
        end
    end
    return false
end

-- A character's ability landed on `targetId` (empty: on nothing). The id is the one the client
-- named: only a strike on a monster the field knows ends the level.
function Field:struck(character, ability, targetId)
    if self.ended then
        return
    end
    local stats = self:playerStats(character)
    stats.Strikes = stats.Strikes + 1
    if targetId == "" or not self:isMonster(targetId) then
        return
    end
    stats.Hits = stats.Hits + 1
    self.ended = true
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
