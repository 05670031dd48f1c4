# The help chat against real IRC servers (Debian's ngircd and InspIRCd 3,
# started by the tests themselves on a free loopback port).
if(SKAV_GUI)
    skav_add_test(chat_server_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/irc_test_server.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chat_server_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/chat_cli_test.cpp
        LIBS skavchat skav_qt_test_main Qt6::Test
        LABELS integration)
    target_compile_definitions(chat_server_tests PRIVATE SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>")
    add_dependencies(chat_server_tests skav-cli)
endif()
