# Application shell: context, start-up decisions, support files and the
# program's embedded resources, game folder detection, the music switch.
target_sources(skavcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/environment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/music_switch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support_files.cpp
    # Written by tools/assets (target skav_resources).
    ${CMAKE_BINARY_DIR}/tools/assets/skav_resources.cpp
)
set_source_files_properties(${CMAKE_BINARY_DIR}/tools/assets/skav_resources.cpp
    PROPERTIES GENERATED TRUE)
add_dependencies(skavcore skav_resources)
