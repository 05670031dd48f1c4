target_sources(skavcore_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/codepage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/winpath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/confine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lookup_folders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/name_index.cpp
)
