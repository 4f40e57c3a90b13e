# The time clock runs on the shell's state tree against the demo server's attendance routes.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
