# The count screens run on the shell's state tree with the catalogue screens' fixture, against
# the fake server; the two-device count uses the demo server's counts.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
