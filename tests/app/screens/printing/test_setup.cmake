# The screens are reached through the shell: share its fixture.
target_sources(${name} PRIVATE
    "${PROJECT_SOURCE_DIR}/tests/app/routes/shell_test_helpers.cpp"
    "${PROJECT_SOURCE_DIR}/tests/app/routes/shell_test_helpers.h")
