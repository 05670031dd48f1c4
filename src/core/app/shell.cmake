# Application shell: context, start-up decisions, support files and the
# program's embedded resources, game folder detection, the music switch.
target_sources(skavcore_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/environment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/music_switch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/temp_claim.cpp
    # Written by tools/assets (target skav_resources).
    ${CMAKE_BINARY_DIR}/tools/assets/skav_resources.cpp
)
set_source_files_properties(${CMAKE_BINARY_DIR}/tools/assets/skav_resources.cpp
    PROPERTIES GENERATED TRUE)
add_dependencies(skavcore_app skav_resources)
# An installed program finds its README and desktop files from its own folder
# through the install layout, relative to the bin folder (any prefix).
file(RELATIVE_PATH SKAV_DOC_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DOCDIR})
file(RELATIVE_PATH SKAV_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    SKAV_DOC_FROM_BIN="${SKAV_DOC_FROM_BIN}" SKAV_DATA_FROM_BIN="${SKAV_DATA_FROM_BIN}")
