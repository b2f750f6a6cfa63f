# Tests of the script logger.
thq_add_tests(PREFIX server_lua SOURCES LuaLoggerTest.cpp LIBS server_lua UNITY)
