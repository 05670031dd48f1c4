skav_add_test(forms_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/forms/loading_window_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/forms/about_window_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/forms/help_window_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/forms/preview_window_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/forms/history_window_test.cpp
    LIBS skavforms skav_qt_test_main skav_test_support Qt6::Test
    LABELS gui)

# The help window against real IRC servers (ngircd, InspIRCd) on a free
# loopback port.
skav_add_test(forms_server_tests
    SOURCES
        ${CMAKE_SOURCE_DIR}/tests/integration/irc_test_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/forms/help_window_server_test.cpp
    LIBS skavforms skav_qt_test_main Qt6::Test
    LABELS integration)
