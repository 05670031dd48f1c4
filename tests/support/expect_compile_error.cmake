# cmake -DCOMPILER=... -DSTANDARD=-std=c++20 -DINCLUDE=<src> -DSOURCE=<file.cpp>
#       -P expect_compile_error.cmake
#
# Passes when the compiler refuses SOURCE with every message that one of its
# lines "// expect: <regex>" names: a source that compiles, or that fails for
# another reason (a typo, a missing include), fails the test. The compiler
# runs in the C locale, so its quotes are plain "'".
file(STRINGS "${SOURCE}" wanted REGEX "^// expect: ")
if(NOT wanted)
    message(FATAL_ERROR "${SOURCE} names no expected error")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C
        ${COMPILER} ${STANDARD} -fsyntax-only -I${INCLUDE} ${SOURCE}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
if(rc EQUAL 0)
    message(FATAL_ERROR "${SOURCE} compiled, but must not")
endif()
foreach(line IN LISTS wanted)
    string(REGEX REPLACE "^// expect: " "" pattern "${line}")
    if(NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "the compiler did not say \"${pattern}\":\n${out}")
    endif()
endforeach()
