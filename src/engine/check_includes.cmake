# Fails when an engine source includes the front end or Qt: the engine knows no window.
# Run at build time by src/engine/CMakeLists.txt with -DSOURCES=<list> -DSTAMP=<file>.
set(_bad "")
foreach(_f ${SOURCES})
  file(STRINGS "${_f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(_l ${_lines})
    # "gui/x.h", "../gui/x.h", <QString>, <QtCore/QString>
    if(_l MATCHES "[<\"/](gui|cmdline|platform/qt)/" OR _l MATCHES "<Q[A-Za-z]*(/|>)")
      string(STRIP "${_l}" _l)
      list(APPEND _bad "${_f}: ${_l}")
    endif()
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "The engine must not include the front end or Qt:\n  ${_text}")
endif()
file(WRITE "${STAMP}" "engine includes checked\n")
