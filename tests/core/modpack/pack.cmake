skav_add_test(pack_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/catalogue_cipher_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/decipher_stream_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/mod_ticks_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/open_pack_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/pack_writer_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/pack_check_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/pack_folder_test.cpp
    LIBS skavcore skav_test_support)
