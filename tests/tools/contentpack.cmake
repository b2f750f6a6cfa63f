# The content packer's test runs the tool itself and opens the archive the build packed; it reads
# back the obstruction images the packer writes, and compares the archive's animations with the
# client's animation files.
if(TARGET contentpack AND TARGET content_archive AND TARGET sample_content)
  thq_tools_test_settings(ContentPackTest DEPENDS contentpack content_archive sample_content LIBS PNG::PNG
    DEFINITIONS CONTENTPACK_PATH="$<TARGET_FILE:contentpack>" CONTENT_ARCHIVE="${THQ_CONTENT_ARCHIVE}"
                SAMPLE_CONTENT_DIR="${THQ_SAMPLE_CONTENT_DIR}")
endif()
