# The source checks that ./test.sh runs, tried on made-up trees.
add_test(NAME LayeringCheck.CasesPassOrFailAsTheOrderSays
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_layering_test.sh ${CMAKE_SOURCE_DIR}/scripts/check-layering.sh)
