# Writes OUT, a header defining AD_EXP_TPS_COMMIT: the commit the sources in
# SOURCE_DIR were built from ("" outside a git work tree), with "-modified"
# when tracked files differ from it. Rewritten only when that changes, so
# that an unchanged commit rebuilds nothing.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
                OUTPUT_VARIABLE commit RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT status EQUAL 0)
  set(commit "")
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND NOT changes STREQUAL "")
    set(commit "${commit}-modified")
  endif()
endif()
set(text "// Made by cmake/source_commit.cmake at build time.\n#define AD_EXP_TPS_COMMIT \"${commit}\"\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
