skav_add_test(cli_options_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(cli_options_tests PRIVATE SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>")
add_dependencies(cli_options_tests skav-cli)
