skav_add_test(cli_output_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(cli_output_tests PRIVATE
    SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>"
    SKAV_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
add_dependencies(cli_output_tests skav-cli)

add_test(NAME JsonCli.HistoryPackShowAndGameDetectMatchTheirSchemas
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/json_cli_test.sh $<TARGET_FILE:skav-cli>
        ${CMAKE_BINARY_DIR}/demo ${CMAKE_SOURCE_DIR}/schema
        ${CMAKE_SOURCE_DIR}/tests/scripts/check_json_schema.py)
