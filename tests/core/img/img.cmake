skav_add_test(img_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/img_read_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_edit_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_crash_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_model_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/chunked_bytes_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_listener_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_power_cut_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(img_tests PRIVATE SKAV_CLI_PATH="$<TARGET_FILE:skav-cli>")
add_dependencies(img_tests skav-cli)

add_executable(img_edit_tool ${CMAKE_CURRENT_LIST_DIR}/img_edit_tool.cpp)
target_link_libraries(img_edit_tool PRIVATE skavcore)
target_include_directories(img_edit_tool PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(img_tests PRIVATE IMG_EDIT_TOOL_PATH="$<TARGET_FILE:img_edit_tool>")
add_dependencies(img_tests img_edit_tool)
