# Included by ctest after a directory's discovered tests are known.
#
# Tests that run the registry tool take one lock, so that they never start it
# at the same time: under Wine, process starts now and then fail with
# "Internal error", more often when many start at once (the start is also made
# again on that error). Of the whole-process tests, only the one whose
# application runs the system's registry tool takes it.
foreach(test IN LISTS shell_tests_TESTS process_tests_TESTS)
  if(test MATCHES "^shell_tests\\.(Registration|ThemeValue|TaskbarTheme|Spawn|Prefs|PrefsWrite|PrefsKilledWrite|ShellTest|TrayTest)\\."
     OR test STREQUAL "process_tests.Shell.StartOpensTheMainWindowAndTakesOverTheProcess")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK registry_tool)
  endif()
endforeach()

# Tests that change the current user's real taskbar theme run alone: every
# application started by another test at that time watches the same value and
# answers the change with a new tray picture, which a test that expects an
# exact series of calls does not foresee.
foreach(test IN LISTS shell_tests_TESTS process_tests_TESTS)
  if(test MATCHES "^(shell_tests\\.TaskbarTheme\\.ReadsAndWatchesTheRealKey|process_tests\\.Tray\\.TaskbarThemeChangeSwapsThePicture)$")
    set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()

# A whole-process test keeps about two processors busy (the application, the
# processes it starts, the test itself and the Wine server), so it counts as
# two against ctest's -j: eight of them at once on eight processors made every
# application start three to four times slower than alone.
foreach(test IN LISTS process_tests_TESTS)
  set_tests_properties("${test}" PROPERTIES PROCESSORS 2)
endforeach()
