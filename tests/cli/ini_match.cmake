skav_add_test(cli_ini_match_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_match_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(cli_ini_match_tests PRIVATE SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>")
add_dependencies(cli_ini_match_tests skav-cli)
