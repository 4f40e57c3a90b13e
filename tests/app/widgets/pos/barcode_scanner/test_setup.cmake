# The scan sheet runs on the shell's state tree (the shell tests' fixture) with the scanner
# view's stand-in camera and detector.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/routes/shell_test_helpers.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.h")
