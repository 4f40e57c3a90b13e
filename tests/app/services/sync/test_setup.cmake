# The demo company's sample shop is pulled by a fresh device in these tests.
target_link_libraries(${name} PRIVATE velmora_demo_company)
