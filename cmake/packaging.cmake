# One ZIP per architecture of what `cmake --install` lays out: both programs
# and the private assembly folder beside the proxy. `cpack` in a Windows
# build folder writes package/orvex-<version>-<system>.zip; tools/release.sh
# makes the shipped ZIPs itself, from the same install.

if(NOT WIN32)
  return()
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME orvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${ORVEX_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
