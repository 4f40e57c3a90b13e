# The host's Qt-free parts are tested in-process; the host itself runs as a process with the
# fixture application as its data/app.so.
target_sources(${name} PRIVATE
    "${PROJECT_SOURCE_DIR}/host/window_metrics.cpp"
    "${PROJECT_SOURCE_DIR}/host/entrypoint_arguments.cpp")
add_dependencies(${name} Velmora velmora_host_fixture_app)
target_compile_definitions(${name} PRIVATE
    VELMORA_HOST_EXECUTABLE="$<TARGET_FILE:Velmora>"
    VELMORA_HOST_FIXTURE_APP="$<TARGET_FILE:velmora_host_fixture_app>")

# The Win32 steps, cross-compiled with mingw-w64 and run under Wine; skipped without them.
add_test(NAME host_win32_steps_under_wine
         COMMAND bash "${dir}/win32/run_under_wine.sh" "${PROJECT_SOURCE_DIR}"
                 "${CMAKE_CURRENT_BINARY_DIR}/host_win32")
set_tests_properties(host_win32_steps_under_wine PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
