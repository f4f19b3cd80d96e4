#!/usr/bin/env bash
# The Windows converter under Wine and the Linux converter on copies of the same stores, both
# through the test run's Firebird server: the sample shop and a large store must come out with the
# same five tables, byte for byte the same duplicate report and the same change map (each
# converter's own database location in it set aside).
#   side-by-side-test.sh <Linux vellicor-convert> <Windows vellicor-convert.exe> <vellicor-shopgen>
# Environment: WINE (wine64), the prefix's wine server up, VELLICOR_TEST_SERVER and
# VELLICOR_TEST_SERVER_FOLDER (the server), ISC_USER and ISC_PASSWORD (its login), VELLICOR_FBCLIENT
# (the Windows client library): as scripts/test-windows.sh sets them.
# VELLICOR_SIDE_BY_SIDE_PRODUCTS: the large store's products (20000).
set -euo pipefail
linux_convert=$1
windows_convert=$2
shopgen=$3
wine=${WINE:-wine64}
server=$VELLICOR_TEST_SERVER
work=$(mktemp -d "$VELLICOR_TEST_SERVER_FOLDER/side-by-side-XXXXXX")
trap 'rm -rf "$work"' EXIT

# VELLICOR_FBCLIENT names the Windows library: the Linux programs take their own.
linux() { env -u VELLICOR_FBCLIENT "$@"; }

failures=0
fail() {
    echo "FAIL ($store): $*" >&2
    failures=$((failures + 1))
}

# Every row of the five point-of-sale tables in key order: <database location> <output file>.
dump_tables() {
    local table key
    for table in TBL_PRODUCT_GLYPHS:GLYPH_ID TBL_PRODUCT_GROUPS:PRODUCT_GROUP TBL_PRODUCTS:SID \
        TBL_BARCODES:BAR_ID TBL_DEPARTMENTS:DEPT_ID; do
        key=${table#*:}
        table=${table%:*}
        echo "set list on; select '$table' as T, t.* from $table t order by $key;"
    done | isql-fb -q -ch UTF8 "$1" >"$2"
}

# The Windows converter's standard output into a file and into a pipe: the same bytes, every line
# ending in CR LF once, the report at its end exactly as the converter writes it into a file.
# <store file> <the report file of the same store>.
standard_output_bytes() {
    local to_file=$work/$store-stdout-file to_pipe=$work/$store-stdout-pipe
    "$wine" "$windows_convert" --location "$server:$1" --dry-run --quiet >"$to_file" ||
        fail "the preview ended with $?"
    "$wine" "$windows_convert" --location "$server:$1" --dry-run --quiet | cat >"$to_pipe"
    cmp -s "$to_file" "$to_pipe" || fail "standard output differs between a file and a pipe"
    if grep -q $'\r\r' "$to_file"; then fail "standard output has a doubled CR"; fi
    [ "$(grep -c $'\r$' "$to_file")" = "$(wc -l <"$to_file")" ] ||
        fail "a line of standard output does not end in CR LF"
    tail -c "$(wc -c <"$2")" "$to_file" | cmp -s - "$2" ||
        fail "the report on standard output is not the report's file"
}

# Converts one store with each converter and compares: <name> <shopgen arguments...>.
side_by_side() {
    store=$1
    shift
    local side start
    # One store made by the embedded engine, and copies of its file.
    start=$SECONDS
    linux "$shopgen" "$@" "$work/$store-linux.fdb" >/dev/null
    cp "$work/$store-linux.fdb" "$work/$store-windows.fdb"
    cp "$work/$store-linux.fdb" "$work/$store-preview.fdb"
    echo "side by side: $store, made in $((SECONDS - start)) s" >&2
    start=$SECONDS
    linux "$linux_convert" --location "$server:$work/$store-linux.fdb" --backup-done --quiet \
        --report "$work/$store-linux.report" --changes "$work/$store-linux.csv" \
        >"$work/$store-linux.out" || fail "the Linux converter ended with $?"
    echo "side by side: $store, Linux converter $((SECONDS - start)) s" >&2
    start=$SECONDS
    "$wine" "$windows_convert" --location "$server:$work/$store-windows.fdb" --backup-done \
        --quiet --report "Z:$work/$store-windows.report" --changes "Z:$work/$store-windows.csv" \
        >"$work/$store-windows.out" || fail "the Windows converter ended with $?"
    echo "side by side: $store, Windows converter under Wine $((SECONDS - start)) s" >&2
    start=$SECONDS
    for side in linux windows; do
        dump_tables "$server:$work/$store-$side.fdb" "$work/$store-$side.tables"
        # The change map names the database converted: the same name for both.
        sed "s|$server:$work/$store-$side.fdb|DATABASE|g" "$work/$store-$side.csv" \
            >"$work/$store-$side.changes"
    done
    echo "side by side: $store, tables read in $((SECONDS - start)) s" >&2
    cmp -s "$work/$store-linux.tables" "$work/$store-windows.tables" ||
        fail "the tables differ: $(diff "$work/$store-linux.tables" "$work/$store-windows.tables" | head -5)"
    cmp -s "$work/$store-linux.report" "$work/$store-windows.report" || fail "the reports differ"
    cmp -s "$work/$store-linux.changes" "$work/$store-windows.changes" ||
        fail "the change maps differ: $(diff "$work/$store-linux.changes" "$work/$store-windows.changes" | head -5)"
    [ -s "$work/$store-linux.report" ] || fail "the report is empty: nothing compared"
    standard_output_bytes "$work/$store-preview.fdb" "$work/$store-windows.report"
    [ "$(wc -l <"$work/$store-linux.changes")" -gt 10 ] || fail "the change map is nearly empty"
    grep -q 'P01' "$work/$store-linux.tables" || fail "nothing was converted"
    echo "side by side: $store: tables $(wc -l <"$work/$store-linux.tables") lines, report $(wc -c <"$work/$store-linux.report") bytes, change map $(wc -l <"$work/$store-linux.changes") lines: the same" >&2
}

side_by_side sample --sample
side_by_side large --large --products "${VELLICOR_SIDE_BY_SIDE_PRODUCTS:-20000}" --groups 60 --seed 7

if [ $failures -gt 0 ]; then
    echo "side-by-side test: $failures failure(s)" >&2
    exit 1
fi
echo "side-by-side test: passed" >&2
