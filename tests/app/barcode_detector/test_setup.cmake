# The detector tests load libraries by path: the real detector library and two stand-ins whose
# replies the tests choose (one of them lacks a function). ZXing's writer draws the pictures.
if(NOT TARGET ZXing::ZXing)
    find_package(ZXing REQUIRED)
endif()
add_library(fake_qorvi_lib SHARED "${dir}/fake_qorvi/fake_qorvi_lib.cpp")
add_library(fake_qorvi_lib_incomplete SHARED "${dir}/fake_qorvi/fake_qorvi_lib.cpp")
target_compile_definitions(fake_qorvi_lib_incomplete PRIVATE FAKE_QORVI_WITHOUT_YUV)
foreach(fake fake_qorvi_lib fake_qorvi_lib_incomplete)
    set_target_properties(${fake} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                          LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake_qorvi")
endforeach()
add_dependencies(${name} qorvi_barcode_lib fake_qorvi_lib fake_qorvi_lib_incomplete)
target_compile_definitions(${name} PRIVATE
    QORVI_LIB_PATH="$<TARGET_FILE:qorvi_barcode_lib>"
    FAKE_QORVI_LIB_PATH="$<TARGET_FILE:fake_qorvi_lib>"
    FAKE_QORVI_INCOMPLETE_LIB_PATH="$<TARGET_FILE:fake_qorvi_lib_incomplete>")
target_link_libraries(${name} PRIVATE ZXing::ZXing Qt6::Gui)
# The demo server's model download.
target_link_libraries(${name} PRIVATE velmora_demo_company)
