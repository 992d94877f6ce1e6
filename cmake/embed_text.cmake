# Writes the text of INPUT as one C++ raw string literal into OUTPUT, for a
# file a program carries as text (a script that is also read, checked and
# run as a file of its own).
file(READ "${INPUT}" text)
if(text MATCHES "\\)ORVANE_TEXT\"")
  message(FATAL_ERROR "${INPUT} holds the literal's end marker")
endif()
file(WRITE "${OUTPUT}.tmp" "R\"ORVANE_TEXT(${text})ORVANE_TEXT\"\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
