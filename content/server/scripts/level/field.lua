-- The field: its monsters appear when the first player comes in, and the level ends, won, once
-- a player's strike lands on something; the striker has completed the field.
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

-- A character's ability landed on `targetId` (empty: on nothing).
function Field:struck(character, ability, targetId)
    if targetId == "" or self.ended then
        return
    end
    self.ended = true
    character:recordLevel("field")
    self.level:luaEndLevel("", 1, LevelStats({}, {}, {}, {}, 0, 0, 0, 0), {}, {}, {})
end

return Field
