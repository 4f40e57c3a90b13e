# The catalogue screens run on the shell's state tree: the shell's fixture and the catalogue
# screens' helpers.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.h")
