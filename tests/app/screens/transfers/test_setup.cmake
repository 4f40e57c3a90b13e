# The transfer screens run on the purchase screens' small shop (a branch with two warehouses,
# products one of which tracks lots) against the fake server, and the road on the demo company.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/inventory/catalog_screen_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/purchase_scanner/purchase_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/purchase_scanner/purchase_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
