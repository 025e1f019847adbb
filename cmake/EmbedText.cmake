# Writes OUTPUT: a C++ source with `extern const std::string_view SYMBOL` holding INPUT's bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" len)
math(EXPR count "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n#include <string_view>\nnamespace fabricor::embedded {\n"
  "static const char kData[] = {${bytes} 0};\n"
  "extern const std::string_view ${SYMBOL};\n"
  "const std::string_view ${SYMBOL}{kData, ${count}};\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
