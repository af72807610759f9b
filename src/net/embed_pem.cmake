# Writes OUT, a C++ source whose builtin_roots_pem() returns the PEM file IN unchanged.
# Run as: cmake -DIN=<pem> -DOUT=<cpp> -P embed_pem.cmake
file(READ "${IN}" pem)
if(pem STREQUAL "")
  message(FATAL_ERROR "The root certificate bundle ${IN} is empty or missing")
endif()
if(pem MATCHES "\\)vmpem\"")
  message(FATAL_ERROR "${IN} holds the raw-string delimiter )vmpem\"")
endif()
file(WRITE "${OUT}.new"
  "// Generated from ${IN}: do not edit.\n"
  "#include \"net/builtin_roots.h\"\n\n"
  "namespace vellomark::net {\n\n"
  "std::string_view builtin_roots_pem() {\n"
  "    static constexpr char kPem[] = R\"vmpem(${pem})vmpem\";\n"
  "    return {kPem, sizeof kPem - 1};\n"
  "}\n\n"
  "}  // namespace vellomark::net\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
