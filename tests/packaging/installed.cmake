# The installed program: `cmake --install` into a temporary prefix made
# read-only, then the installed skav-cli run by a user who cannot write there.
add_test(NAME InstalledProgramTest
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installed_program_test.sh
        ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(InstalledProgramTest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
