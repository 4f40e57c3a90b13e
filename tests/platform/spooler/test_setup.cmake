# The Windows spooler layer, cross-compiled with mingw-w64 and run under Wine; skipped without them.
add_test(NAME spooler_win32_under_wine
         COMMAND bash "${dir}/win32/run_under_wine.sh" "${PROJECT_SOURCE_DIR}"
                 "${CMAKE_CURRENT_BINARY_DIR}/spooler_win32")
set_tests_properties(spooler_win32_under_wine PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
