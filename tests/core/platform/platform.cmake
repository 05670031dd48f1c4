skav_add_test(platform_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/codepage_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/winpath_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/confine_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/lookup_folders_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/name_index_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/atomic_file_test.cpp
    LIBS skavcore skav_test_support)
