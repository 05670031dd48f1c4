target_sources(skavcore PRIVATE
    platform/codepage.cpp
    platform/winpath.cpp
    platform/confine.cpp
    platform/atomic_file.cpp
)
