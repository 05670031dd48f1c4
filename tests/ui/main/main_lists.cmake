skav_add_test(main_lists_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/list_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/list_paint_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/list_input_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/scroll_model_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/description_pane_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/html_header_test.cpp
    LIBS skavmainparts skav_test_support skav_qt_test_main)
