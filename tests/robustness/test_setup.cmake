# The method codec is one of the readers of outside input.
target_link_libraries(${name} PRIVATE velmora_engine)
