# version.cmake: writes OUT, a source file defining pyx_version(), from the
# repository: `git describe --tags` when a tag is reachable, otherwise
# r<commits>-g<hash>, with "-modified" when the work tree has changes. Out of
# a repository the VERSION file in the source root, if any, then "unknown".
# Run at every build; OUT is rewritten only when the text changes, so an
# unchanged version rebuilds nothing.
set(version "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" describe --tags --dirty=-modified
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(version "")
    execute_process(COMMAND "${GIT}" rev-list --count HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    execute_process(COMMAND "${GIT}" describe --always --abbrev=7 --dirty=-modified WORKING_DIRECTORY "${SOURCE_DIR}"
                    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND hash)
      set(version "r${count}-g${hash}")
    endif()
  endif()
endif()
if(NOT version AND EXISTS "${SOURCE_DIR}/VERSION")
  file(STRINGS "${SOURCE_DIR}/VERSION" version LIMIT_COUNT 1)
endif()
if(NOT version)
  set(version "unknown")
endif()
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "_" version "${version}")
set(text "// Written by cmake/version.cmake at build time.\nconst char* pyx_version() { return \"${version}\"; }\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
