skav_add_test(script_helpers_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/line_matches_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/script_reader_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/game_path_test.cpp
    LIBS skavcore skav_test_support)
