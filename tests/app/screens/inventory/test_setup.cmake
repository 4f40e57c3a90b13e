# The screens start the shell's state tree the way the shell tests do: share their fixture.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h")
