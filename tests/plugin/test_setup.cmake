target_link_libraries(${name} PRIVATE velmora_engine kestro_barcode_scanner_plugin)
target_compile_definitions(${name} PRIVATE
    VELMORA_SCANNER_PLUGIN_FILE="$<TARGET_FILE:kestro_barcode_scanner_plugin>")
