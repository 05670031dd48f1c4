skav_add_test(img_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/img_read_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_edit_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_crash_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_model_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_listener_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_power_cut_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(img_tests PRIVATE SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>")
add_dependencies(img_tests skav-cli)
