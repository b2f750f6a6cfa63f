# libzip as Debian installs it, found through pkg-config: the imported target LibZip::LibZip.
# Any folder that needs it includes this file; the target is global, so it is made once.
if(NOT TARGET LibZip::LibZip)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
  add_library(LibZip::LibZip ALIAS PkgConfig::LIBZIP)
endif()
