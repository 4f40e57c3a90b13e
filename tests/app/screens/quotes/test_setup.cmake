# The quotes and layaways screens run on the shell's state tree over the checkout tests' shop,
# against the demo server's quote and layaway endpoints; the road logs into the demo company.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
