target_sources(skavcore_plan PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/overlay_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlay_archives.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archive_bytes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plan_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plan_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_diff.cpp
)
