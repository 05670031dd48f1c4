skav_add_test(audio_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_player_test.cpp
    LIBS skavaudio skav_test_support PkgConfig::OPENMPT PkgConfig::ALSA)
