# The ticket sheet runs on the shell's state tree with the point of sale's fixture.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/widgets/pos/pos_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/widgets/pos/pos_test_helpers.h")
