skav_add_test(cli_foundation_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(cli_foundation_tests PRIVATE SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>")
add_dependencies(cli_foundation_tests skav-cli)
