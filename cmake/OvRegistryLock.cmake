# Included by ctest after shell_tests' discovered tests. Tests that run the
# registry tool take one lock, so that they never start it at the same time:
# under Wine, many process starts at once now and then fail with "Internal
# error", and a registry test would fail for it.
foreach(test IN LISTS shell_tests_TESTS)
  if(test MATCHES "^shell_tests\\.(Registration|ThemeValue|TaskbarTheme|Spawn|Prefs|PrefsWrite|PrefsKilledWrite)\\.")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK registry_tool)
  endif()
endforeach()
