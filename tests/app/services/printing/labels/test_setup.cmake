# Documents are painted with fonts: a GUI application object.
target_link_libraries(${name} PRIVATE Qt6::Widgets)
target_compile_definitions(${name} PRIVATE VELMORA_TEST_GUI=1)
