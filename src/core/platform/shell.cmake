# Platform parts of the application shell: registry files, the desktop's file
# type registration, starting programs without a shell.
target_sources(skavcore_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop_integration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell.cpp
)
