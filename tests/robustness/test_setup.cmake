# The method codec is one of the readers of outside input.
target_link_libraries(${name} PRIVATE velmora_engine)
# So are the screens' own readers of the answers they show, built into their sections.
target_link_libraries(${name} PRIVATE velmora_ui velmora_test_gui_support)
target_compile_definitions(${name} PRIVATE VELMORA_TEST_GUI=1)
