# The adjustment screens run on the shell's state tree (the catalogue screens' fixture) against
# the fake server with the demo company's sheet reading.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
