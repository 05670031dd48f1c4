skav_add_test(settings_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ini_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/status_log_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/log_switch_test.cpp
    LIBS skavcore skav_test_support)
