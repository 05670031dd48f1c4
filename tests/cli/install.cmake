skav_add_test(cli_install_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_cli_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(cli_install_tests PRIVATE
    SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>"
    SKAV_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
add_dependencies(cli_install_tests skav-cli)
