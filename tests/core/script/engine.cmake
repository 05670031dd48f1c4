skav_add_test(engine_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/engine_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/interpreter_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/line_edit_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/file_commands_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/archive_commands_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/decompressor_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/install_run_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_safety_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/unpack_test.cpp
    LIBS skavcore skav_test_support)
