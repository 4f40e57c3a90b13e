# The count candidates read a catalogue in a company database: share the catalogue fixture.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/catalog_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/catalog_test_helpers.h")
