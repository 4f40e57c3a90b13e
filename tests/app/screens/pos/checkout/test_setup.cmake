# The checkout and the receipt run on the shell's state tree over the completion tests' shop.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.h")
# The end-to-end sale logs into the demo company of the fake server program.
target_link_libraries(${name} PRIVATE velmora_demo_company)
