# libogg and libvorbis as Debian installs them, found through pkg-config. Provides the imported
# targets Ogg::Ogg and Vorbis::Vorbis (the decoder the client reads with), Vorbis::Enc (the sound
# tool's encoder) and Vorbis::File (linked by the decode benchmark only, as its baseline).
if(NOT TARGET Vorbis::Vorbis)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(THQ_OGG REQUIRED IMPORTED_TARGET GLOBAL ogg)
  pkg_check_modules(THQ_VORBIS REQUIRED IMPORTED_TARGET GLOBAL vorbis)
  pkg_check_modules(THQ_VORBISENC REQUIRED IMPORTED_TARGET GLOBAL vorbisenc)
  pkg_check_modules(THQ_VORBISFILE REQUIRED IMPORTED_TARGET GLOBAL vorbisfile)
  add_library(Ogg::Ogg ALIAS PkgConfig::THQ_OGG)
  add_library(Vorbis::Vorbis ALIAS PkgConfig::THQ_VORBIS)
  add_library(Vorbis::Enc ALIAS PkgConfig::THQ_VORBISENC)
  add_library(Vorbis::File ALIAS PkgConfig::THQ_VORBISFILE)
endif()
