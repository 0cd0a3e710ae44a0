# Lays out an install of a build tree and checks what a packager gets:
# exactly both programs and the private assembly folder beside the proxy,
# nothing of the tests; and that cpack offers no package of its own.
#   cmake -DBUILD_DIR=... -DWORK=... -DVERSION=... -DSYSTEM_NAME=... -P install_layout.cmake
file(REMOVE_RECURSE ${WORK})
set(expected
  ${VERSION}/${VERSION}.manifest
  orvex_proxy.exe
  orvex_pwa_launcher.exe)

function(check_files root what)
  file(GLOB_RECURSE found RELATIVE ${root} ${root}/*)
  list(SORT found)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${what} holds [${found}], expected [${expected}]")
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
                        --prefix ${WORK}/install
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
check_files(${WORK}/install "the install")

# The folder must carry the identity that the proxy's manifest asks for.
file(READ ${WORK}/install/${VERSION}/${VERSION}.manifest assembly)
string(REGEX MATCH "<assemblyIdentity[^>]*>" identity "${assembly}")
foreach(attribute "name=\"${VERSION}\"" "version=\"${VERSION}\"")
  string(FIND "${identity}" "${attribute}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "assembly identity lacks ${attribute}: ${identity}")
  endif()
endforeach()

# One package per name: the release's ZIPs (tools/release.sh) are the only
# ones, and the build offers cpack none of its own that would share their
# name with other bytes.
if(EXISTS ${BUILD_DIR}/CPackConfig.cmake)
  message(FATAL_ERROR "the build configures cpack, whose ZIP would share "
                      "orvex-${VERSION}-${SYSTEM_NAME}.zip with the release's")
endif()

# The install carries the programs that the tests ran, which
# release.programs shows to be stripped (release.package: the ZIPs too).
foreach(program launcher/orvex_pwa_launcher proxy/orvex_proxy)
  get_filename_component(name ${program} NAME)
  file(SHA256 ${BUILD_DIR}/${program}.exe tested)
  foreach(root ${WORK}/install)
    file(SHA256 ${root}/${name}.exe shipped)
    if(NOT shipped STREQUAL tested)
      message(FATAL_ERROR "${root}/${name}.exe is not the tested program")
    endif()
  endforeach()
endforeach()
message(STATUS "the install holds: ${expected}; no cpack package")
