# The look tests draw the kit's scenes of the render tool.
target_link_libraries(${name} PRIVATE velmora_kit_scenes)
