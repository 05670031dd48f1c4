skav_add_test(controls_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/controls/ui_theme_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/kite_btn_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/ng_btn_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/tc_pbar_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/size_grip_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/sub_class_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/browse_for_folder_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/window_drag_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/controls/german_ui_test.cpp
    LIBS skavcontrols skav_qt_test_main skav_test_support
    LABELS gui)
