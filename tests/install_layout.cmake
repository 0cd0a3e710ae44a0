# Lays out an install and a ZIP package of a build tree and checks what a
# packager gets: exactly both programs and the private assembly folder beside
# the proxy, nothing of the tests.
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

execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${WORK}/package
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result OUTPUT_QUIET)
set(zip ${WORK}/package/orvex-${VERSION}-${SYSTEM_NAME}.zip)
if(NOT result EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack did not make ${zip}: ${result}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip}
                WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zip}")
endif()
check_files(${WORK}/unpacked/orvex-${VERSION}-${SYSTEM_NAME} "the ZIP")

# Both carry the programs that the tests ran, which release.programs shows
# to be stripped.
foreach(program launcher/orvex_pwa_launcher proxy/orvex_proxy)
  get_filename_component(name ${program} NAME)
  file(SHA256 ${BUILD_DIR}/${program}.exe tested)
  foreach(root ${WORK}/install ${WORK}/unpacked/orvex-${VERSION}-${SYSTEM_NAME})
    file(SHA256 ${root}/${name}.exe shipped)
    if(NOT shipped STREQUAL tested)
      message(FATAL_ERROR "${root}/${name}.exe is not the tested program")
    endif()
  endforeach()
endforeach()
message(STATUS "install and ${zip} hold: ${expected}")
