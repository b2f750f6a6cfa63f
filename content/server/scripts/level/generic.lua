-- The level script of a level whose own definition cannot be loaded: the level runs without
-- scripted behaviour of its own.
local Generic = {}

function Generic:describe()
    return "generic level"
end

return Generic
