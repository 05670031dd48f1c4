target_sources(skavcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/install_run.cpp
)
