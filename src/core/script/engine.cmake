target_sources(skavcore_script PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/script_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_env.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/journalled_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decompressor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/interpreter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/line_edit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp
)
