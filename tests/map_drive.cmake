# Maps (or unmaps) a Wine drive letter to a folder of the build tree, so that
# the end-to-end tests can put programs right below a drive root.
#   cmake -DPREFIX=<wine prefix> -DLETTER=r -DTARGET=<folder> -DACTION=map|unmap
#         -P map_drive.cmake
# ORVEX_WINE_PREFIX, when set, is the prefix of this test pass
# (tools/wine-prefix).
if(DEFINED ENV{ORVEX_WINE_PREFIX})
  set(PREFIX $ENV{ORVEX_WINE_PREFIX})
endif()
set(link ${PREFIX}/dosdevices/${LETTER}:)
file(REMOVE ${link})
if(ACTION STREQUAL "map")
  file(REMOVE_RECURSE ${TARGET})
  file(MAKE_DIRECTORY ${TARGET})
  file(CREATE_LINK ${TARGET} ${link} SYMBOLIC)
endif()
