skav_add_test(undo_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/undo_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/journal_format_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/undo_journal_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/undo_links_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/undo_crash_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/undo_cli_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/run_dependencies_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/run_changes_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/undo_power_cut_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/journal_kill_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/core/script/engine_fixture.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(undo_tests PRIVATE
    SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>"
    SKAV_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
add_dependencies(undo_tests skav-cli)
