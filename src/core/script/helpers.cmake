target_sources(skavcore_script PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/line_matches.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_path.cpp
)
