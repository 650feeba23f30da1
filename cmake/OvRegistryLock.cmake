# Included by ctest after shell_tests' discovered tests. Tests that run the
# registry tool take one lock, so that they never start it at the same time:
# under Wine, process starts now and then fail with "Internal error", more
# often when many start at once (the start is also made again on that error).
foreach(test IN LISTS shell_tests_TESTS)
  if(test MATCHES "^shell_tests\\.(Registration|ThemeValue|TaskbarTheme|Spawn|Prefs|PrefsWrite|PrefsKilledWrite)\\.")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK registry_tool)
  endif()
endforeach()
