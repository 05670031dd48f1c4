# Fuzz entries for every reader of outside bytes. Each entry is replayed over
# its checked-in corpus (corpus/<name>) by the normal tests; with
# -DSKAV_FUZZ=ON under clang each also becomes a libFuzzer program,
# build/tests/<name>_fuzzer, e.g.
#   build/tests/img_fuzzer tests/fuzz/corpus/img -max_len=65536
# scripts/sanitize.sh runs every one of them for a while.

if(SKAV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The readers are compiled again with coverage instrumentation (and the
    # sanitizers) for the fuzz programs.
    file(GLOB_RECURSE SKAV_FUZZ_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/core/*.cpp)
    add_library(skav_fuzz_core STATIC ${SKAV_FUZZ_CORE_SOURCES})
    target_include_directories(skav_fuzz_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(skav_fuzz_core PUBLIC ZLIB::ZLIB Threads::Threads)
    target_compile_options(skav_fuzz_core PUBLIC -fsanitize=fuzzer-no-link,address,undefined)
endif()

# The IRC line handling is plain C++ below the Qt socket layer: its sources
# (src/chat/irc_*.cpp) build without Qt.
file(GLOB SKAV_IRC_LINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/chat/irc_*.cpp)

# skav_add_fuzz(NAME ENTRY file.cpp [SOURCES more.cpp...]): the replay test
# <name>_fuzz_tests over corpus/<name>, and the fuzz program <name>_fuzzer.
function(skav_add_fuzz name)
    cmake_parse_arguments(F "" "ENTRY" "SOURCES" ${ARGN})
    skav_add_test(${name}_fuzz_tests
        SOURCES ${F_ENTRY} ${F_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fuzz_replay_test.cpp
        LIBS skavcore skav_test_support)
    string(SUBSTRING ${name} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${name} 1 -1 rest)
    target_compile_definitions(${name}_fuzz_tests PRIVATE
        SKAV_FUZZ_CORPUS="${CMAKE_CURRENT_FUNCTION_LIST_DIR}/corpus/${name}"
        SKAV_FUZZ_SUITE=${first}${rest}FuzzCorpus)
    if(SKAV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_executable(${name}_fuzzer ${F_ENTRY} ${F_SOURCES})
        target_link_libraries(${name}_fuzzer PRIVATE skav_fuzz_core)
        target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
        set_target_properties(${name}_fuzzer PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    endif()
endfunction()

set(SKAV_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
skav_add_fuzz(img ENTRY ${SKAV_FUZZ_DIR}/img_fuzz.cpp)
skav_add_fuzz(ini ENTRY ${SKAV_FUZZ_DIR}/ini_fuzz.cpp)
skav_add_fuzz(catalogue ENTRY ${SKAV_FUZZ_DIR}/catalogue_fuzz.cpp)
skav_add_fuzz(script ENTRY ${SKAV_FUZZ_DIR}/script_fuzz.cpp)
skav_add_fuzz(irc ENTRY ${SKAV_FUZZ_DIR}/irc_fuzz.cpp SOURCES ${SKAV_IRC_LINE_SOURCES})
skav_add_fuzz(registry ENTRY ${SKAV_FUZZ_DIR}/registry_fuzz.cpp)
skav_add_fuzz(journal ENTRY ${SKAV_FUZZ_DIR}/journal_fuzz.cpp)
