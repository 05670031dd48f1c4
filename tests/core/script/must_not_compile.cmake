# The file layer is wired so that a missing piece does not compile: each
# source here must be refused by the compiler, for the reasons it names in
# GCC's words (so these run with GCC only; the sanitizer build uses Clang).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
endif()
file(GLOB SKAV_MUST_NOT_COMPILE CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/must_not_compile/*.cpp)
foreach(source IN LISTS SKAV_MUST_NOT_COMPILE)
    get_filename_component(case ${source} NAME_WE)
    add_test(NAME MustNotCompile.${case}
        COMMAND ${CMAKE_COMMAND}
            -DCOMPILER=${CMAKE_CXX_COMPILER}
            -DSTANDARD=${CMAKE_CXX20_STANDARD_COMPILE_OPTION}
            -DINCLUDE=${CMAKE_SOURCE_DIR}/src
            -DSOURCE=${source}
            -P ${CMAKE_SOURCE_DIR}/tests/support/expect_compile_error.cmake)
endforeach()

# And no operation of the file layer has a body that an implementation could
# forget to override (GCC's class dump shows it).
add_test(NAME FileLayer.EveryOperationIsPure
    COMMAND ${CMAKE_COMMAND}
        -DCOMPILER=${CMAKE_CXX_COMPILER}
        -DSTANDARD=${CMAKE_CXX20_STANDARD_COMPILE_OPTION}
        -DINCLUDE=${CMAKE_SOURCE_DIR}/src
        -DHEADER=core/script/script_files.h
        -DCLASS=skav::ScriptFiles
        -DWORK=${CMAKE_BINARY_DIR}/tests/work/pure_interface
        -P ${CMAKE_SOURCE_DIR}/tests/support/expect_pure_interface.cmake)
