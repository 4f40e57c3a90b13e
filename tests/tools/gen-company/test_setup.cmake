# The generator, and the program's own start (widgets) that opens what it wrote.
target_link_libraries(${name} PRIVATE velmora_company_generator velmora_ui)
target_compile_definitions(${name} PRIVATE VELMORA_TEST_GUI=1)
