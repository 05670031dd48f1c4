skav_add_test(chat_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/irc_text_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/irc_message_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/irc_modes_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/irc_line_handler_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tcp_client_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/irc_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/help_chat_test.cpp
    LIBS skavchat skav_qt_test_main Qt6::Test)
