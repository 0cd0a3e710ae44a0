# Maps (or unmaps) a Wine drive letter to a folder of the build tree, so that
# the end-to-end tests can put programs right below a drive root.
#   cmake -DPREFIX=<wine prefix> -DLETTER=r -DTARGET=<folder> -DACTION=map|unmap
#         -P map_drive.cmake
set(link ${PREFIX}/dosdevices/${LETTER}:)
file(REMOVE ${link})
if(ACTION STREQUAL "map")
  file(REMOVE_RECURSE ${TARGET})
  file(MAKE_DIRECTORY ${TARGET})
  file(CREATE_LINK ${TARGET} ${link} SYMBOLIC)
endif()
