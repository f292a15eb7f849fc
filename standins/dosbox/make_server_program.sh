#!/bin/sh
# Writes server_program.cpp from server.asm: run it after changing server.asm.
set -e
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
nasm -f bin -o "$tmp" "$here/server.asm"
{
    echo '// Written by make_server_program.sh from server.asm; do not edit.'
    echo '#include "standins/dosbox/server_program.h"'
    echo
    echo 'namespace prjgen::dosbox {'
    echo
    echo 'std::string_view server_program() {'
    echo '    static const unsigned char bytes[] = {'
    od -An -v -tx1 "$tmp" | sed 's/ *$//; s/ \([0-9a-f][0-9a-f]\)/0x\1, /g; s/, $/,/; s/^/        /'
    echo '    };'
    echo '    return {reinterpret_cast<const char*>(bytes), sizeof bytes};'
    echo '}'
    echo
    echo '}  // namespace prjgen::dosbox'
} > "$here/server_program.cpp"
