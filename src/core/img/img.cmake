target_sources(skavcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/img_tool.cpp
)
