add_test(NAME PlanCli.DemoPackPlansMatchTheSchemaAndChangeNothing
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/plan_cli_test.sh $<TARGET_FILE:skav-cli>
        ${CMAKE_BINARY_DIR}/demo ${CMAKE_SOURCE_DIR}/schema/plan.schema.json
        ${CMAKE_SOURCE_DIR}/tests/scripts/check_json_schema.py)
