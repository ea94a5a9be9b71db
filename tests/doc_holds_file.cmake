cmake_minimum_required(VERSION 3.25)
# Fails unless DOC holds the text of EXAMPLE whole, as a fenced block: the
# document shows the program that the build compiles and runs.
file(READ ${DOC} doc)
file(READ ${EXAMPLE} example)
string(FIND "${doc}" "```cpp\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DOC} does not show ${EXAMPLE} as it is")
endif()
