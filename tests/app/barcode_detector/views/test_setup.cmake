# The scanner view is a widget. The fakes here also serve the scan sheet's tests; the
# real-picture case reuses the detector folder's helpers.
target_compile_definitions(${name} PRIVATE VELMORA_TEST_GUI=1)
target_sources(${name} PRIVATE
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/views/scanner_fakes.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/detector_test_helpers.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/app/barcode_detector/detector_test_helpers.h")
if(NOT TARGET ZXing::ZXing)
    find_package(ZXing REQUIRED)
endif()
add_dependencies(${name} qorvi_barcode_lib)
target_compile_definitions(${name} PRIVATE QORVI_LIB_PATH="$<TARGET_FILE:qorvi_barcode_lib>")
target_link_libraries(${name} PRIVATE ZXing::ZXing)
