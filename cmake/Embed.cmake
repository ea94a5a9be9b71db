# Writes OUTPUT, a header that holds the file INPUT as the string constant
# NAME (in namespace setsort::embedded), so that a page kept as a file of
# its own is built into the program. Run as:
# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant> -P Embed.cmake
file(READ "${INPUT}" content)
string(FIND "${content}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's end, )embedded\"")
endif()
file(WRITE "${OUTPUT}.new" "#pragma once\n\n// ${INPUT}, embedded at build time (cmake/Embed.cmake).\n"
  "namespace setsort::embedded {\n\ninline constexpr const char* ${NAME} = R\"embedded(${content})embedded\";\n\n}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
