-- A coin: lootable, in the way of nothing.
local Coin = {}

function Coin.configure(builder)
    builder:setSize(0.3)
    builder:setLootable(true)
    builder:setTargetable(true)
end

function Coin:describe()
    return "coin"
end

return Coin
