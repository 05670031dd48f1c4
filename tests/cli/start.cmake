# skav-cli starts without Qt: no library of it is named in its dynamic
# section; `skav-cli chat` runs the chat program from the build folder or the
# installed layout, and says what it looked for when it is missing.
add_test(NAME CliStart.SkavCliLinksNoQt
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/start_test.sh $<TARGET_FILE:skav-cli>)
if(SKAV_GUI)
    file(RELATIVE_PATH chat_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
        ${CMAKE_INSTALL_FULL_LIBEXECDIR}/skav)
    add_test(NAME CliStart.ChatFindsItsProgramOrSaysWhereItLooked
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/start_test.sh $<TARGET_FILE:skav-cli> ${chat_from_bin})
endif()
