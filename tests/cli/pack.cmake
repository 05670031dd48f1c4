add_test(NAME PackCli.UnpackCreateCheckAndTheManPagesExamples
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/pack_cli_test.sh $<TARGET_FILE:skav-cli>
        ${CMAKE_BINARY_DIR}/demo ${CMAKE_SOURCE_DIR})
