# The build's include check (src/engine/check_includes.cmake) on one-line sources: each layer's
# forbidden includes fail it, the ones it may use pass. Run with -DCHECK=<the check> -DWORK=<dir>.
# Each case: layer | the include line | 1 when the check must fail.
set(_cases
  "engine|#include \"gui/ui/commands.h\"|1"
  "engine|#include \"cmdline/command_line.h\"|1"
  "engine|#include \"platform/qt/window.h\"|1"
  "engine|#include \"../gui/app/gui_host.h\"|1"
  "engine|#include <QString>|1"
  "engine|#include <QtCore/QString>|1"
  "engine|  #  include \"gui/x.h\"|1"
  "engine|#include \"engine/host.h\"|0"
  "engine|#include \"platform/net/socket.h\"|0"
  "engine|#include <queue>|0"
  "cmdline|#include \"gui/app/sound_cues.h\"|1"
  "cmdline|#include \"gui/dialogs/progress.h\"|1"
  "cmdline|#include \"platform/qt/dialog.h\"|1"
  "cmdline|#include \"../gui/panes/remote_lists.h\"|1"
  "cmdline|#include <QWidget>|1"
  "cmdline|#include <QtCore/qglobal.h>|1"
  "cmdline|#include \"cmdline/tree_transfer.h\"|0"
  "cmdline|#include \"engine/program.h\"|0"
  "cmdline|#include \"platform/net/interrupts.h\"|0"
  "cmdline|#include <queue>|0"
  "cmdline|// #include \"gui/x.h\" in a comment|0"
)
file(REMOVE_RECURSE "${WORK}")
set(_wrong "")
set(_n 0)
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _fields "${_case}")
  list(GET _fields 0 _layer)
  list(GET _fields 1 _line)
  list(GET _fields 2 _must_fail)
  math(EXPR _n "${_n} + 1")
  set(_dir "${WORK}/${_n}")
  file(WRITE "${_dir}/source.cpp" "// case ${_n}\n${_line}\nint x;\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DSOURCES=${_dir}/source.cpp" "-DSTAMP=${_dir}/stamp"
            "-DLAYER=${_layer}" -P "${CHECK}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_rc EQUAL 0)
    set(_failed 0)
  else()
    set(_failed 1)
  endif()
  if(NOT _failed EQUAL _must_fail)
    list(APPEND _wrong "${_layer}: '${_line}' (check exit ${_rc}) ${_err}")
  elseif(_failed AND NOT _err MATCHES "source.cpp")
    list(APPEND _wrong "${_layer}: '${_line}' failed without naming the file: ${_err}")
  elseif(NOT _failed AND NOT EXISTS "${_dir}/stamp")
    list(APPEND _wrong "${_layer}: '${_line}' passed without writing its stamp")
  endif()
endforeach()
# An unknown layer is refused, not checked as the engine.
execute_process(
  COMMAND ${CMAKE_COMMAND} "-DSOURCES=${WORK}/1/source.cpp" "-DSTAMP=${WORK}/unknown.stamp"
          -DLAYER=gui -P "${CHECK}"
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
if(_rc EQUAL 0)
  list(APPEND _wrong "LAYER=gui was accepted")
endif()
if(_wrong)
  list(JOIN _wrong "\n  " _text)
  message(FATAL_ERROR "The include check judged wrongly:\n  ${_text}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${_n} cases judged rightly")
