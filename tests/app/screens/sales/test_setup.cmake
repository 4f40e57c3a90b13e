# The history runs on the shell's state tree over the checkout tests' shop; the road ends on
# the demo server's return cancellation.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
