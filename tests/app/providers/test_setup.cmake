# The stock documents' durability test runs them in a child process that it kills at random
# moments.
add_executable(inventory-durability-child
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/inventory_durability_child.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/providers/inventory_durability_shop.h")
target_link_libraries(inventory-durability-child PRIVATE velmora_test_support velmora_providers)
add_dependencies(${name} inventory-durability-child)
target_compile_definitions(${name} PRIVATE
    VELMORA_INVENTORY_DURABILITY_CHILD="$<TARGET_FILE:inventory-durability-child>")
