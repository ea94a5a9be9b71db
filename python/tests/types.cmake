# Checks the package's types with mypy: the package itself, then a caller's
# use of its public names under --strict. Exits 77 (skipped) without mypy.
# Run as: cmake -DPYTHON=... -DPACKAGE_DIR=... -DCONFIG=... -DUSAGE=... -P types.cmake
execute_process(COMMAND ${PYTHON} -c "import mypy" RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
if(missing)
  message("mypy is not installed for ${PYTHON}: apt-get install mypy")
  cmake_language(EXIT 77)
endif()
set(mypy ${PYTHON} -m mypy --config-file ${CONFIG} --no-incremental --cache-dir=/dev/null)
foreach(check IN ITEMS "-p;setsort" "--strict;--follow-imports=silent;${USAGE}")
  execute_process(COMMAND ${mypy} ${check} WORKING_DIRECTORY ${PACKAGE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "mypy found type errors (${check})")
  endif()
endforeach()
