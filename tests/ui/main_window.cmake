skav_add_test(main_window_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/main_window/window_layout_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/panel_slider_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/window_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/main_window_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/window_install_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/conflict_marks_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/window_cancel_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/window_look_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/window_start_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_window/window_xvfb_test.cpp
    LIBS skavwindow skav_test_support skav_qt_test_main
    LABELS gui)
add_dependencies(main_window_tests skav skav_demo)
target_compile_definitions(main_window_tests PRIVATE
    SKAV_DEMO_DIR="${CMAKE_BINARY_DIR}/demo"
    SKAV_PROGRAM="$<TARGET_FILE:skav>")

# The stock dialogs under a plain C locale.
skav_add_test(window_dialogs_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_window/window_dialogs_test.cpp
    LIBS skavwindow skav_qt_test_main
    LABELS gui
    ENV LANG=C)
