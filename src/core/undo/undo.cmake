target_sources(skavcore_undo PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/content_hash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/journal_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/journal_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/manifest_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/undo_journal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_dependencies.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_changes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/undo_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rebuild_layout.cpp
)
# One writer per game folder.
target_sources(skavcore_undo PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/game_lock.cpp
)
