# The checkout's completion runs on the shell's state tree (the shell tests' fixture).
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h")

# The durability test runs the completion in a child process that it kills at random moments.
add_executable(sale-durability-child
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/sale_durability_child.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/pos/checkout_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h")
target_link_libraries(sale-durability-child PRIVATE velmora_test_support velmora_providers)
add_dependencies(${name} sale-durability-child)
target_compile_definitions(${name} PRIVATE
    VELMORA_SALE_DURABILITY_CHILD="$<TARGET_FILE:sale-durability-child>")
