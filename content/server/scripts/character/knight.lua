-- The knight: a character with the default answers to every callback.
local Knight = {}

function Knight:initialize(character)
    self.object = character
    self.health = self.properties.health
end

function Knight:describe()
    return "knight"
end

return Knight
