# The screens start the shell's state tree the way the shell tests do: share their fixture.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h")
# The end-to-end run logs into the demo company of the fake server program.
target_link_libraries(${name} PRIVATE velmora_demo_company)
