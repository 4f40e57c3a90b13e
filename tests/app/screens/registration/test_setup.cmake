# These screens run on the shell's state tree against the demo company of the fake server.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h")
target_link_libraries(${name} PRIVATE velmora_demo_company)
