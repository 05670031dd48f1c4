# Run by CPack on the staged package tree before it is packed: strips every
# ELF program as Debian's dh_strip does, debug symbols and the symbol table
# out, and the .comment (compiler versions) and .note sections with them;
# the build id stays.
if(NOT CPACK_SKAV_STRIP)
    message(FATAL_ERROR "strip-binaries.cmake: CPACK_SKAV_STRIP is not set")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(stripped 0)
foreach(program IN LISTS files)
    if(NOT program MATCHES "/(bin|libexec/skav)/[^/]+$")
        continue()
    endif()
    file(READ "${program}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    execute_process(
        COMMAND "${CPACK_SKAV_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "could not strip ${program}")
    endif()
    math(EXPR stripped "${stripped} + 1")
endforeach()
if(stripped EQUAL 0)
    message(FATAL_ERROR "no program found to strip in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
