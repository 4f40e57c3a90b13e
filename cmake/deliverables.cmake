# --- app: the application library, data/app.so beside the host -------------------------------
if(TARGET velmora_routes AND EXISTS "${PROJECT_SOURCE_DIR}/app/main.cpp")
    add_library(app SHARED "${PROJECT_SOURCE_DIR}/app/main.cpp")
    set_target_properties(app PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/data"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(app PRIVATE velmora_routes)
endif()

# --- velmora_engine: our stand-in for the toolkit's engine library ------------------------------
velmora_sources(ENGINE_SOURCES platform/engine)
add_library(velmora_engine SHARED ${ENGINE_SOURCES})
target_include_directories(velmora_engine PUBLIC ${PROJECT_SOURCE_DIR})
# Qt stays private: the plug-in links against the engine alone.
target_link_libraries(velmora_engine PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)

# --- kestro_barcode_scanner_plugin: the scanner plug-in, one export -----------------------------
velmora_sources(SCANNER_PLUGIN_SOURCES plugin)
add_library(kestro_barcode_scanner_plugin SHARED ${SCANNER_PLUGIN_SOURCES})
set_target_properties(kestro_barcode_scanner_plugin PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(kestro_barcode_scanner_plugin PRIVATE KESTRO_BARCODE_PLUGIN_BUILDING)
target_link_libraries(kestro_barcode_scanner_plugin PRIVATE velmora_engine)
if(NOT WIN32)
    target_link_options(kestro_barcode_scanner_plugin PRIVATE
        "LINKER:--version-script=${PROJECT_SOURCE_DIR}/plugin/exports.map")
    set_property(TARGET kestro_barcode_scanner_plugin APPEND PROPERTY
        LINK_DEPENDS "${PROJECT_SOURCE_DIR}/plugin/exports.map")
else()
    target_sources(kestro_barcode_scanner_plugin PRIVATE
        "${PROJECT_SOURCE_DIR}/plugin/kestro_barcode_scanner_plugin.rc")
endif()

# --- Velmora: the host executable ---------------------------------------------------------------
velmora_sources(HOST_SOURCES host)
if(WIN32)
    list(FILTER HOST_SOURCES EXCLUDE REGEX "/host/entrypoint_arguments\\.(cpp|h)$")
else()
    # The Win32 steps build only for Windows (and are cross-checked under Wine by the tests).
    list(FILTER HOST_SOURCES EXCLUDE REGEX "/host/win32/")
endif()
add_executable(Velmora ${HOST_SOURCES})
target_link_libraries(Velmora PRIVATE velmora_engine kestro_barcode_scanner_plugin
                      Qt6::Core Qt6::Gui Qt6::Widgets)
target_compile_definitions(Velmora PRIVATE VELMORA_VERSION_TEXT="${VELMORA_VERSION_TEXT}")
if(WIN32)
    set_target_properties(Velmora PROPERTIES WIN32_EXECUTABLE ON)
    # Version block and manifest (asInvoker, PerMonitorV2).
    target_sources(Velmora PRIVATE "${PROJECT_SOURCE_DIR}/host/win32/velmora.rc")
    target_link_libraries(Velmora PRIVATE ole32 dwmapi shell32 advapi32)
endif()

# --- the small application the host tests load as data/app.so -----------------------------------
if(VELMORA_BUILD_TESTS)
    add_library(velmora_host_fixture_app SHARED
        "${PROJECT_SOURCE_DIR}/tests/host/fixture_app/fixture_app.cpp")
    set_target_properties(velmora_host_fixture_app PROPERTIES
        PREFIX "" OUTPUT_NAME app
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/host/fixture_app/data"
        CXX_VISIBILITY_PRESET hidden)
    target_link_libraries(velmora_host_fixture_app PRIVATE velmora_engine Qt6::Widgets)
endif()

# Building the host builds the application it loads (data/app.so).
if(TARGET app)
    add_dependencies(Velmora app)
endif()

# A screen grab for looking at the window under Xvfb.
if(VELMORA_BUILD_TESTS)
    add_executable(velmora_screen_grab "${PROJECT_SOURCE_DIR}/tests/host/screen_grab/screen_grab.cpp")
    target_link_libraries(velmora_screen_grab PRIVATE Qt6::Gui)
endif()

# --- qorvi_barcode_lib: the detector library, loaded by name at run time ------------------------
add_subdirectory("${PROJECT_SOURCE_DIR}/platform/qorvi_barcode_lib")
# Building the host builds the library it loads.
add_dependencies(Velmora qorvi_barcode_lib)
