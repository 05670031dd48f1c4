skav_add_test(shell_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/support_files_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/game_folder_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/music_switch_test.cpp
    LIBS skavcore skav_test_support)
