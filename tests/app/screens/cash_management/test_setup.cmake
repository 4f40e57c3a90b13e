# The cash screens run on the shell's state tree like the catalogue screens: share their fixture.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.h")
# The whole road logs into the demo company, whose server computes the turn's result.
target_link_libraries(${name} PRIVATE velmora_demo_company)
