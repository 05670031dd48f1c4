target_sources(skavcore_modpack PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/catalogue_scratch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decipher_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalogue_cipher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mod_pack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mod_ticks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack_writer.cpp
)
