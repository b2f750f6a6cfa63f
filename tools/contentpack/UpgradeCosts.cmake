# Writes the server catalogue's upgrade costs ("sgo/config.upgrades") from the client's upgrade
# definition, so that the store's prices and the costs the session charges come from one list:
#
#     cmake -DSOURCE=<content/cgo/config.upgrades> -DOUTPUT=<folder>/sgo/config.upgrades -P UpgradeCosts.cmake
#
# The definition's "costs" must be a plain list of whole numbers.
file(READ "${SOURCE}" text)
string(REGEX MATCH "costs[ \t\r\n]*=[ \t\r\n]*{([^{}]*)}" found "${text}")
if(NOT found)
  message(FATAL_ERROR "${SOURCE}: no list \"costs = { ... }\"")
endif()
string(REGEX REPLACE "[ \t\r\n]" "" list "${CMAKE_MATCH_1}")
string(REGEX REPLACE ",$" "" list "${list}")
if(NOT list MATCHES "^[0-9]+(,[0-9]+)*$")
  message(FATAL_ERROR "${SOURCE}: the costs are not whole numbers: ${CMAKE_MATCH_1}")
endif()
string(REPLACE "," ", " list "${list}")
set(content "-- Made by the build from content/cgo/config.upgrades; change the costs there.
-- What the levels of a character's stat cost, in coins: entry 1 buys level 1, and so on.
return {
    metadata = { costs = { ${list} } },
}
")
file(WRITE "${OUTPUT}" "${content}")
