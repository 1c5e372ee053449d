#!/bin/bash
# Numbers from files, command lines and the board are read only through
# src/board/Numbers: the C library's readers (locale-dependent, silent on
# trailing text or overflow) appear nowhere else in the program's sources.
# Tests and benchmarks are not the program: a test may call strtod to show
# what the locale does, a benchmark reads its own arguments.
set -u
root=${1:?source root}
cd "$root" || exit 2
pattern='\b(strto(d|f|ld|l|ll|ul|ull|imax|umax)|sto(i|l|ll|ul|ull|f|d|ld)|ato(i|l|ll|f)|v?[sf]?scanf|isspace)\s*\('
status=0
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    code=${rest#*:}
    # Only code counts, not a comment that names the C function.
    code=${code%%//*}
    if grep -qP "$pattern" <<<"$code"; then
        echo "$file:$line: number read outside src/board/Numbers.cpp:$code"
        status=1
    fi
done < <(grep -rnP "$pattern" src cli sim python fuzz \
             --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
             | grep -v '^src/board/Numbers\.cpp:')
if [ $status -eq 0 ]; then
    echo "no C number readers outside src/board/Numbers.cpp"
fi
exit $status
