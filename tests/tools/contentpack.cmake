# The content packer's test runs the tool itself and opens the archive the build packed.
if(TARGET tools_ContentPackTest)
  add_dependencies(tools_ContentPackTest contentpack content_archive)
  # Reads back the obstruction images the packer writes.
  target_link_libraries(tools_ContentPackTest PUBLIC PNG::PNG)
  target_compile_definitions(tools_ContentPackTest PRIVATE CONTENTPACK_PATH="$<TARGET_FILE:contentpack>"
                                                           CONTENT_ARCHIVE="${THQ_CONTENT_ARCHIVE}")
endif()
