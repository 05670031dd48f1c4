skav_add_test(registry_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/desktop_integration_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp
    LIBS skavcore skav_test_support)
