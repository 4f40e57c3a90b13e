# The sheets run on the shell's state tree: share the shell tests' fixture.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h")
