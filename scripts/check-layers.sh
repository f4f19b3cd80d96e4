#!/usr/bin/env bash
# Fails, naming object and header, when an object of a layer was compiled from a header that its
# layer may not reach: a higher layer's, another layer's private one, or fbclient's outside the
# data layer. It reads what the compiler itself read (Ninja's dependency lists of the -MD files),
# so no spelling of an #include (a macro, a path through "..", an absolute path) gets past it.
# What each target may reach is written by the configure step (cmake/VellicorLayerMap.cmake).
#   scripts/check-layers.sh <build folder> [<target> ...]
# Checks the objects of the named targets (each must have been built), or of every layer.
set -euo pipefail
build=${1:?usage: check-layers.sh <build folder> [<target> ...]}
shift
map=$build/layer-map.txt
[ -f "$map" ] || {
    echo "check-layers: $map is missing: configure the build folder first" >&2
    exit 2
}
src=$(realpath "$(dirname "$0")/../src")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "<target> <object> <dependency as listed>" for the objects of the targets to check.
ninja -C "$build" -t deps >"$work/deps" 2>/dev/null
awk -v wanted="$*" -v mapfile="$map" -v out="$work/pairs" -v missing="$work/missing" '
    BEGIN {
        while ((getline line < mapfile) > 0) {
            split(line, f, " ")
            if (f[1] == "reach") fenced[f[2]] = 1
            if (f[1] == "layer") layers[f[2]] = 1
        }
        n = split(wanted, w, " ")
        for (i = 1; i <= n; i++) {
            if (!(w[i] in fenced)) { print "check-layers: " w[i] " is not a fenced target" > "/dev/stderr"; bad = 1 }
            pick[w[i]] = 1
        }
        if (bad) exit 2
        if (n == 0) for (t in layers) pick[t] = 1
    }
    /^[^ ].*: #deps/ {
        object = $1; sub(/:$/, "", object)
        target = ""
        if (match(object, /CMakeFiles\/[^\/]+\.dir\//))
            target = substr(object, RSTART + 11, RLENGTH - 16)
        keep = target in pick
        if (keep) seen[target]++
        next
    }
    /^    / && keep { sub(/^    /, ""); print target, object, $0 > out }
    END {
        for (t in pick) if (!(t in seen)) print t > missing
    }
' "$work/deps"
touch "$work/pairs" "$work/missing"
if [ -s "$work/missing" ]; then
    echo "check-layers: no dependency lists for: $(sort "$work/missing" | tr '\n' ' ')(build them first)" >&2
    exit 2
fi

# Each listed path as the file it names, links resolved (the layers' include folders are links).
cut -d' ' -f3- "$work/pairs" | sort -u >"$work/listed"
(cd "$build" && tr '\n' '\0' <"$work/listed" | xargs -0 -r realpath -m --) >"$work/real"
paste -d'\t' "$work/listed" "$work/real" >"$work/resolved"

awk -v src="$src/" -v mapfile="$map" -v resolved="$work/resolved" '
    BEGIN {
        while ((getline line < mapfile) > 0) {
            n = split(line, f, " ")
            if (f[1] == "layer") folders[f[3]] = 1
            else if (f[1] == "public") { for (i = 3; i <= n; i++) public[f[2] "/" f[i]] = 1; guarded[f[2]] = 1 }
            else if (f[1] == "reach") { own[f[2]] = f[3]; for (i = 3; i <= n; i++) reach[f[2], f[i]] = 1 }
            else if (f[1] == "fbclient") fbclient[f[2]] = 1
            else if (f[1] == "fbclient-header") fbheaders[++nfb] = f[2]
        }
        FS = "\t"
        while ((getline line < resolved) > 0) { split(line, f, "\t"); real[f[1]] = f[2] }
        FS = " "
    }
    # The layer folder a source path lies in: the longest one that holds it ("dialogs/layout"
    # before "dialogs"); "" outside the layers.
    function folder_of(path,    rest, best, candidate) {
        if (index(path, src) != 1) return ""
        rest = substr(path, length(src) + 1)
        best = ""
        for (candidate in folders)
            if (index(rest, candidate "/") == 1 && length(candidate) > length(best)) best = candidate
        return best
    }
    function is_fbclient(path,    i) {
        for (i = 1; i <= nfb; i++)
            if (path == fbheaders[i] || index(path, fbheaders[i] "/") == 1) return 1
        return 0
    }
    {
        target = $1; object = $2
        listed = $0; sub(/^[^ ]+ [^ ]+ /, "", listed)
        path = real[listed]
        objects[object] = 1; count++
        folder = folder_of(path)
        why = ""
        if (folder != "" && !((target, folder) in reach))
            why = "layer " folder " is not below " own[target]
        else if (folder != "" && folder != own[target] && (folder in guarded) &&
                 !((folder "/" substr(path, length(src) + length(folder) + 2)) in public))
            why = "a private header of " folder
        else if (folder == "" && is_fbclient(path) && !(target in fbclient))
            why = "fbclient is the data layer'"'"'s alone"
        if (why != "" && !((object, path) in told)) {
            told[object, path] = 1
            print "check-layers: " object " (" target ") read " path ": " why > "/dev/stderr"
            failed = 1
        }
    }
    END {
        n = 0
        for (o in objects) n++
        if (failed) exit 1
        if (n == 0) { print "check-layers: no objects to check" > "/dev/stderr"; exit 2 }
        print "check-layers: " n " objects, " count " headers read, each within its layer'"'"'s reach"
    }
' "$work/pairs"
