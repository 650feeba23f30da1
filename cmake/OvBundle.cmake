# Lays out the installed bundle in ${CMAKE_BINARY_DIR}/bundle:
#   bin/ostrel-vane.exe, bin/ElectrobunCore.dll, bin/launcher.exe
#   Resources/version.json, build.json, preload scripts, views/...
# The bundle's binaries are stripped; their debug information is kept beside
# the bundle, in ${CMAKE_BINARY_DIR}/bundle-symbols/<binary>.debug, and each
# binary names its file (a GNU debug link) so a debugger finds it for crash
# analysis.
set(OV_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle")
set(OV_SYMBOLS_DIR "${CMAKE_BINARY_DIR}/bundle-symbols")
find_program(OV_OBJCOPY NAMES x86_64-w64-mingw32-objcopy REQUIRED)
set(OV_RESOURCES_SRC "${CMAKE_SOURCE_DIR}/bundle/Resources")

if(OV_EXIT_ON_LAST_WINDOW_CLOSED)
  set(OV_EXIT_ON_LAST_WINDOW_CLOSED_JSON true)
else()
  set(OV_EXIT_ON_LAST_WINDOW_CLOSED_JSON false)
endif()
configure_file(bundle/version.json.in "${OV_BUNDLE_DIR}/Resources/version.json" @ONLY)
configure_file(bundle/build.json.in "${OV_BUNDLE_DIR}/Resources/build.json" @ONLY)

file(GLOB_RECURSE OV_RESOURCE_FILES CONFIGURE_DEPENDS RELATIVE "${OV_RESOURCES_SRC}" "${OV_RESOURCES_SRC}/*")
set(OV_RESOURCE_OUTPUTS)
foreach(f IN LISTS OV_RESOURCE_FILES)
  add_custom_command(
    OUTPUT "${OV_BUNDLE_DIR}/Resources/${f}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OV_RESOURCES_SRC}/${f}" "${OV_BUNDLE_DIR}/Resources/${f}"
    DEPENDS "${OV_RESOURCES_SRC}/${f}"
    COMMENT "bundle: Resources/${f}"
    VERBATIM)
  list(APPEND OV_RESOURCE_OUTPUTS "${OV_BUNDLE_DIR}/Resources/${f}")
endforeach()

set(OV_BUNDLE_BINARIES ostrel-vane ElectrobunCore launcher)
set(OV_BIN_OUTPUTS)
foreach(t IN LISTS OV_BUNDLE_BINARIES)
  if(TARGET ${t})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(file "${t}.exe")
    else()
      set(file "${t}.dll")
    endif()
    set(shipped "${OV_BUNDLE_DIR}/bin/${file}")
    set(symbols "${OV_SYMBOLS_DIR}/${file}.debug")
    add_custom_command(
      OUTPUT "${shipped}" "${symbols}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${OV_BUNDLE_DIR}/bin" "${OV_SYMBOLS_DIR}"
      COMMAND "${OV_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${t}>" "${symbols}"
      COMMAND "${OV_OBJCOPY}" --strip-all "--add-gnu-debuglink=${symbols}" "$<TARGET_FILE:${t}>" "${shipped}"
      DEPENDS ${t}
      COMMENT "bundle: bin/${file}, stripped"
      VERBATIM)
    list(APPEND OV_BIN_OUTPUTS "${shipped}")
  endif()
endforeach()

add_custom_target(bundle ALL
  DEPENDS ${OV_RESOURCE_OUTPUTS} ${OV_BIN_OUTPUTS}
  COMMENT "bundle: ${OV_BUNDLE_DIR}"
  VERBATIM)
foreach(t IN LISTS OV_BUNDLE_BINARIES)
  if(TARGET ${t})
    add_dependencies(bundle ${t})
  endif()
endforeach()
