target_sources(skavcore_modpack PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/install_run.cpp
)
