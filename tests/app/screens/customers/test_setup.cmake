# The customers screens run on the sales history's harness (the shell's state tree over the
# checkout tests' shop); the recharge goes to the demo server's customer accounts.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/sales/sales_screen_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/screens/sales/sales_screen_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
