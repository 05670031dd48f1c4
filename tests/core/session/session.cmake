skav_add_test(install_session_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/install_session_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/core/undo/undo_fixture.cpp
        ${CMAKE_SOURCE_DIR}/tests/core/script/engine_fixture.cpp
    LIBS skavcore skav_test_support)
