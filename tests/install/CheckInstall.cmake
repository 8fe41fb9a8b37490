# Installs the build into a fresh prefix and checks that the programs, every
# schema file and every report template arrive there, and that the installed
# cmanctl runs.
# Run with cmake -D BUILD_DIR= -D SOURCE_DIR= -D PREFIX= -D BINDIR= -D DATADIR=
#   -D VERSION= -D EXE_SUFFIX= -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(expected "${BINDIR}/cman${EXE_SUFFIX}" "${BINDIR}/cmanctl${EXE_SUFFIX}")
file(GLOB_RECURSE schema_files RELATIVE "${SOURCE_DIR}/db" "${SOURCE_DIR}/db/*.sql")
if(NOT schema_files)
  message(FATAL_ERROR "no schema files under ${SOURCE_DIR}/db")
endif()
foreach(file IN LISTS schema_files)
  list(APPEND expected "${DATADIR}/cman/db/${file}")
endforeach()
if(IS_DIRECTORY "${SOURCE_DIR}/RPT")
  file(GLOB_RECURSE templates RELATIVE "${SOURCE_DIR}/RPT" "${SOURCE_DIR}/RPT/*")
  foreach(file IN LISTS templates)
    list(APPEND expected "${BINDIR}/RPT/${file}")
  endforeach()
endif()

set(missing)
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "not installed under ${PREFIX}:\n  ${missing}")
endif()

execute_process(COMMAND "${PREFIX}/${BINDIR}/cmanctl${EXE_SUFFIX}" --version
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output STREQUAL "cmanctl ${VERSION}\n")
  message(FATAL_ERROR "installed cmanctl --version: status ${status}, output '${output}' ${errors}")
endif()
