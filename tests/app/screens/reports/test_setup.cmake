# The reports and the dashboard run on the sales history fixture (the shell state tree over the
# checkout tests' shop) against a fake server; the road ends on the demo server's summary.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/sales/sales_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/sales/sales_screen_helpers.h")
