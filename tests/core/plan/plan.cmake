skav_add_test(plan_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/../script/engine_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/plan_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/overlay_files_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(plan_tests PRIVATE SKAV_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
