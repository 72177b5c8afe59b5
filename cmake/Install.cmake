# What `cmake --install` puts under the prefix, in the layout the programs read when they run from
# there: the application and the simulators in bin/; beside them share/q7n/resources/ with the
# application's resources and the companion programs as "<name>.app/Contents/MacOS/<name>" (their
# own folders install them: checks/measure/measurementq7n, addin), where res::folder() and
# res::programFolder() look (<executable>/../share/q7n/resources); the desktop entry and its icon
# where desktops look for them.
install(TARGETS Q7NX_OLT q7n_machine_sim q7n_demo_gen RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/q7n/resources)
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/q7n.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/q7n.svg DESTINATION share/icons/hicolor/scalable/apps)

# The installation at work (label e2e): installed into a scratch prefix, the third demo board runs
# from there, the simulated machine from the installed simulators, the application reading its
# codes and marking with the installed add-in.
add_test(NAME q7n_install_demo
         COMMAND ${PROJECT_SOURCE_DIR}/sim/demo/tests/install_demo.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(q7n_install_demo PROPERTIES
    LABELS e2e TIMEOUT 400 RESOURCE_LOCK Q7NX_OLT
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
