target_sources(skavcore_config PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ini.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_log.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_switch.cpp
)
