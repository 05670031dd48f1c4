skav_add_test(controls_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/controls/ui_theme_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/flat_button_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/picture_button_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/progress_bar_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/size_grip_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/event_hook_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/folder_browser_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/window_drag_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/german_ui_test.cpp
    LIBS skavcontrols skav_qt_test_main skav_test_support
    LABELS gui)
