# TinyXML 2.6 as Debian installs it (libtinyxml-dev): no CMake package of its own.
# Defines the imported target TinyXML::TinyXML. Debian's header defines TIXML_USE_STL itself,
# and the library is built with it, so users see the std::string API.
if(NOT TARGET TinyXML::TinyXML)
  find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
  find_library(TINYXML_LIBRARY tinyxml REQUIRED)
  add_library(TinyXML::TinyXML UNKNOWN IMPORTED)
  set_target_properties(TinyXML::TinyXML PROPERTIES
    IMPORTED_LOCATION ${TINYXML_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${TINYXML_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)
endif()
