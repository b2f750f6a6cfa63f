# LuaJIT 2.1 (Lua 5.1 API) as Debian installs it, found through pkg-config.
# Provides the imported target LuaJIT::LuaJIT.
if(NOT TARGET LuaJIT::LuaJIT)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(THQ_LUAJIT REQUIRED IMPORTED_TARGET GLOBAL luajit)
  add_library(LuaJIT::LuaJIT ALIAS PkgConfig::THQ_LUAJIT)
endif()
