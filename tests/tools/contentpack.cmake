# The content packer's test runs the tool itself and opens the archive the build packed; it reads
# back the obstruction images the packer writes.
if(TARGET contentpack AND TARGET content_archive)
  thq_tools_test_settings(ContentPackTest DEPENDS contentpack content_archive LIBS PNG::PNG
    DEFINITIONS CONTENTPACK_PATH="$<TARGET_FILE:contentpack>" CONTENT_ARCHIVE="${THQ_CONTENT_ARCHIVE}")
endif()
