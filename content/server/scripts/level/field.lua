-- The field: its monsters appear when the first player comes in, and the level ends, won, once
-- a player's strike lands on one of them (the wolf); the striker has completed the field.
local Field = {}

function Field:initialize(level)
    self.level = level
    self.monsters = self.monsters or {}
end

function Field:describe()
    return "field"
end

-- The level's monsters report here while the level is built.
function Field:addMonster(monster)
    self.monsters = self.monsters or {}
    self.monsters[#self.monsters + 1] = monster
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
