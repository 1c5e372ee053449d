#!/bin/bash
# Each core folder's README (and zu-cli's) says, on its "May depend on:" line
# (up to the paragraph's end, and before what it says of `ui/`), which
# folders of src/ its code may include. Here every #include "folder/..." of
# the folder's own files (not of ui/) is held against that line, and "No Qt"
# against its Qt includes, so a README cannot fall behind the code unnoticed.
set -u
root=${1:?source root}
cd "$root" || exit 2
status=0
checked=0
for readme in src/*/README.md cli/README.md; do
    folder=${readme%/README.md}
    name=${folder##*/}
    # The paragraph that starts with "May depend on:".
    rule=$(awk '/^May depend on:/ {on = 1} on && /^$/ {exit} on {print}' "$readme" | tr '\n' ' ')
    [ -n "$rule" ] || continue
    case $name in platform) continue ;; esac # the Qt adapters, not the core
    core=${rule%%\`ui/\`*}
    allowed=" $(grep -oE 'src/[a-z]+' <<<"$core" | sed 's|src/||' | sort -u | tr '\n' ' ')"
    sources=$(find "$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
    [ -n "$sources" ] || continue
    checked=$((checked + 1))
    while IFS= read -r hit; do
        file=${hit%%:*}
        dep=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"${hit#*:}")
        [ "$dep" = "$name" ] && continue
        [ -d "src/$dep" ] || continue
        if [[ "$allowed" != *" $dep "* ]]; then
            echo "$file includes $dep/, which $readme does not name on its \"May depend on\" line"
            status=1
        fi
    done < <(grep -HE '^#include "[a-z_]+/' $sources)
    if grep -q 'No Qt' <<<"$core" || grep -q 'Must not include Qt' <<<"$core"; then
        if grep -lE '^#include <Q' $sources >/dev/null; then
            grep -lE '^#include <Q' $sources | sed "s|\$| includes Qt; $readme says no Qt|"
            status=1
        fi
    fi
done
[ $checked -gt 0 ] || { echo "no core folder checked"; exit 1; }
[ $status -eq 0 ] && echo "$checked folders include only what their READMEs allow"
exit $status
