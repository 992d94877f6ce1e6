# cmake -DROM=<file> -DOUT=<header> -DNAME=<macro> -P rom_sha256_header.cmake
# Writes a header defining NAME as the lower-case SHA-256 text of ROM.
file(SHA256 "${ROM}" digest)
string(TOLOWER "${digest}" digest)
file(WRITE "${OUT}.new" "#define ${NAME} \"${digest}\"\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
