# cmake -DOUTPUT=<file> -DSOURCES=<generated .cpp;...> -P ListContractClasses.cmake
# Lists every concrete Slice class of the given generated sources as THQ_CONTRACT_CLASS(<C++ type>),
# one per line, from the default factories that slice2cpp registers for them (C++98 mapping form).
set(lines "")
foreach(src ${SOURCES})
  file(STRINGS ${src} inits REGEX "DefaultValueFactoryInit< ::[A-Za-z0-9_:]+>")
  foreach(init ${inits})
    string(REGEX REPLACE ".*DefaultValueFactoryInit< (::[A-Za-z0-9_:]+)>.*" "\\1" type "${init}")
    string(APPEND lines "THQ_CONTRACT_CLASS(${type})\n")
  endforeach()
endforeach()
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL lines)
  file(WRITE ${OUTPUT} "${lines}")
endif()
