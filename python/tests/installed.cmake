# Installs the build in BUILD_DIR to a fresh prefix and imports the Python
# package from it with only PYTHONPATH set to PREFIX/PACKAGE_DIR: it must
# import, and sort the example's first set with its counts.
# Run as: cmake -DBUILD_DIR=... -DPYTHON=... -DPACKAGE_DIR=... -P installed.cmake
string(RANDOM LENGTH 8 suffix)
set(prefix "${BUILD_DIR}/python-install-${suffix}")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install to ${prefix} failed")
endif()
# From the prefix's folder, so that no package in the working folder is found first.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/${PACKAGE_DIR}
          ${PYTHON} -c "import numpy as np, setsort; a = np.array([5, 2, 9, 1], dtype=np.int32); c = setsort.hybrid_sort(a, 3); assert setsort.__file__.startswith('${prefix}/'), setsort.__file__; assert a.tolist() == [1, 2, 5, 9] and c == (3, 2), (a, c); print('imported from', setsort.__file__)"
  WORKING_DIRECTORY "${prefix}"
  RESULT_VARIABLE imported)
file(REMOVE_RECURSE "${prefix}")
if(NOT imported EQUAL 0)
  message(FATAL_ERROR "the package installed under ${prefix}/${PACKAGE_DIR} does not import and sort")
endif()
