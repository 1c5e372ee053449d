# Makes a manual page from a hand-written template and the program's own
# --help text, so that the page and --help cannot drift apart.
#   cmake -DPROGRAM=path -DTEMPLATE=page.1.in -DOUTPUT=page.1 [-DVERBS=ON] -P MakeManPage.cmake
# @HELP@ in the template becomes PROGRAM --help; with VERBS, @VERBS@ becomes
# one subsection per verb listed in that help (its lines "  VERB ..." before
# the first empty line), each with PROGRAM VERB --help.
cmake_minimum_required(VERSION 3.25)

# Preformatted text for roff: backslashes, leading dots and quotes, minus signs.
function(roff_block text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} ".nf\n${text}\n.fi" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${TEMPLATE} page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
help_of(help)
roff_block("${help}" help_roff)
string(REPLACE "@HELP@" "${help_roff}" page "${page}")

if(VERBS)
  string(REGEX REPLACE "\n\n.*" "" head "${help}")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" verbs "${head}")
  set(section "")
  foreach(v IN LISTS verbs)
    string(STRIP "${v}" v)
    help_of(verb_help ${v})
    roff_block("${verb_help}" verb_roff)
    string(APPEND section ".SS ${v}\n${verb_roff}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" section "${section}")
  string(REPLACE "@VERBS@" "${section}" page "${page}")
endif()

file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
