target_sources(skavcore_img PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/chunked_bytes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/img_directory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/img_block_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/img_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/img_read.cpp
    ${CMAKE_CURRENT_LIST_DIR}/img_edit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/img_rebuild.cpp
)
