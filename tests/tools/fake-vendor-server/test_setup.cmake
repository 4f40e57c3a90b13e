# The demo company the fake server program serves.
target_link_libraries(${name} PRIVATE velmora_demo_company)
