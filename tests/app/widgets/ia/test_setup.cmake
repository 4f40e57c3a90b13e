# The camera sheet takes its photo with the scanner view's stand-in camera.
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.h")
