# The quotes talk to the demo server's quote endpoints.
target_link_libraries(${name} PRIVATE velmora_demo_company)
