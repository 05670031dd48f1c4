# The install session: one run with its journal, used by both programs.
target_sources(skavcore_session PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/install_session.cpp
)
