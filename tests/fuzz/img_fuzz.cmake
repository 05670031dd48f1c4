# The IMG fuzz entry: replayed over its corpus by the normal tests; built as a
# libFuzzer program with -DSKAV_FUZZ=ON under clang:
#   build/tests/img_fuzzer tests/fuzz/corpus/img -max_len=65536
skav_add_test(img_fuzz_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/img_fuzz.cpp
        ${CMAKE_CURRENT_LIST_DIR}/img_fuzz_replay_test.cpp
    LIBS skavcore skav_test_support)
target_compile_definitions(img_fuzz_tests PRIVATE
    SKAV_IMG_FUZZ_CORPUS="${CMAKE_CURRENT_LIST_DIR}/corpus/img")

if(SKAV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The reader is compiled into the fuzzer itself so that it carries the
    # coverage instrumentation.
    add_executable(img_fuzzer
        ${CMAKE_CURRENT_LIST_DIR}/img_fuzz.cpp
        ${CMAKE_SOURCE_DIR}/src/core/img/img_directory.cpp
        ${CMAKE_SOURCE_DIR}/src/core/img/archive_file.cpp
        ${CMAKE_SOURCE_DIR}/src/core/img/img_read.cpp
        ${CMAKE_SOURCE_DIR}/src/core/img/img_edit.cpp
        ${CMAKE_SOURCE_DIR}/src/core/img/img_rebuild.cpp
        ${CMAKE_SOURCE_DIR}/src/core/platform/posix_file.cpp
        ${CMAKE_SOURCE_DIR}/src/core/platform/atomic_file.cpp
        ${CMAKE_SOURCE_DIR}/src/core/platform/codepage.cpp)
    target_include_directories(img_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(img_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(img_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(img_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
