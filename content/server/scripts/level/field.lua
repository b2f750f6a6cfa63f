-- The field: its monsters appear when the first player comes in, walk as their scripts say while
-- the level ticks, and the level ends, won, once a player's strike lands on one of them (the
-- wolf); the striker has completed the field.
local Field = {}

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
    if targetId == "" or self.ended or not self:isMonster(targetId) then
        return
    end
    self.ended = true
    character:recordLevel("field")
    self.level:luaEndLevel("", 1, LevelStats({}, {}, {}, {}, 0, 0, 0, 0), {}, {}, {})
end

return Field
