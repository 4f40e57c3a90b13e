# The update installer's Windows steps, cross-compiled with mingw-w64 and run under Wine against
# fake signed installers; skipped without the tools.
add_test(NAME services_installer_under_wine
         COMMAND bash "${dir}/win32/run_under_wine.sh" "${PROJECT_SOURCE_DIR}"
                 "${CMAKE_CURRENT_BINARY_DIR}/services_installer_win32")
set_tests_properties(services_installer_under_wine PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
