# Writes the schema script into a C++ source as a raw string literal.
file(READ ${INPUT} _text)
file(WRITE ${OUTPUT}
"#include \"PosSchema.h\"\n\nnamespace schema {\n\nconst char* posSchemaSql() {\n    return R\"VELLICOR_SQL(${_text})VELLICOR_SQL\";\n}\n\n} // namespace schema\n")
