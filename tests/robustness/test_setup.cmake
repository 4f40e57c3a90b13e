# The method codec is one of the readers of outside input.
target_link_libraries(${name} PRIVATE velmora_engine)
# So are the screens' own readers of the answers they show, built into their sections.
target_link_libraries(${name} PRIVATE velmora_ui velmora_test_gui_support)
target_compile_definitions(${name} PRIVATE VELMORA_TEST_GUI=1)
# The rental contract screen is opened on the shell's state tree against the demo server's
# rentals, as its own tests open it.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/rentals/rental_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/rentals/rental_screen_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/rentals/rental_shop_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/rentals/rental_shop_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
