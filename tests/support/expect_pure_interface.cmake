# cmake -DCOMPILER=... -DSTANDARD=-std=c++20 -DINCLUDE=<src> -DHEADER=<path below src>
#       -DCLASS=<qualified name> -DWORK=<scratch folder> -P expect_pure_interface.cmake
#
# Passes when every virtual function of CLASS but its destructor is pure, as
# GCC's class dump shows its vtable: an operation with a body of its own (a
# default that an implementation may forget to override) fails the test,
# whichever operation it is and whenever it was added.
file(MAKE_DIRECTORY "${WORK}")
string(MAKE_C_IDENTIFIER "${CLASS}" stem)
set(source "${WORK}/${stem}.cpp")
set(dump "${WORK}/${stem}.class")
file(WRITE "${source}" "#include \"${HEADER}\"\n")
file(REMOVE "${dump}")
execute_process(
    COMMAND ${COMPILER} ${STANDARD} -fsyntax-only -fdump-lang-class=${dump} -I${INCLUDE} ${source}
    RESULT_VARIABLE rc
    ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${dump}")
    message(FATAL_ERROR "cannot compile ${HEADER}:\n${err}")
endif()
file(READ "${dump}" text)
string(FIND "${text}" "Vtable for ${CLASS}\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${CLASS} has no vtable in the dump of ${HEADER}")
endif()
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "\n\n" end)
string(SUBSTRING "${text}" 0 ${end} vtable)
string(REGEX MATCHALL "\\(int \\(\\*\\)\\(\\.\\.\\.\\)\\)[^\n]*" entries "${vtable}")
set(pure 0)
foreach(entry IN LISTS entries)
    if(entry MATCHES "__cxa_pure_virtual$")
        math(EXPR pure "${pure} + 1")
    elseif(NOT entry MATCHES "\\)\\)0$|_ZTI|::~")
        message(FATAL_ERROR "${CLASS} has a virtual function that is not pure: ${entry}")
    endif()
endforeach()
if(pure EQUAL 0)
    message(FATAL_ERROR "${CLASS} has no pure virtual function")
endif()
message(STATUS "${CLASS}: ${pure} virtual functions, every one pure")
