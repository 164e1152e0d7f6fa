# debian-source.sh: sourced by the scripts that compile Debian's source
# packages for another target (web/deps.sh, win/deps.sh, release/deps.sh). Defines:
#   debsrc_init WORK   a private source list for the machine's own Debian
#                      mirror in WORK (apt's own configuration is left as it
#                      is), and its package lists fetched;
#   debsrc_start OUT WHAT  when OUT holds a finished build, prints OUT and
#                      ends the script; otherwise says WHAT is being built
#                      there and readies the source lists in $work;
#   native_version PKG the source version of an installed binary package;
#   fetch_source NAME WANT  the source package NAME at version WANT when the
#                      mirror has it, else the newest listed version that
#                      downloads, unpacked under WORK; prints its folder;
#   zver, mver         the source versions of zlib and libopenmpt that the
#                      native build links;
#   openmpt_options    libopenmpt's configure options for the library
#                      alone (no player, examples or tests), static, reading
#                      modules without the optional decoders.

debsrc_init() {
    debsrc_work=$1
    mkdir -p "$debsrc_work/lists/partial"
    local mirror codename
    mirror=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
    [ -n "$mirror" ] || mirror=$(sed -n 's/^deb  *\(http[^ ]*\/debian\) .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -1)
    [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    printf 'deb-src %s %s main\n' "$mirror" "$codename" >"$debsrc_work/sources.list"
    debsrc_apt=(-o "Dir::Etc::SourceList=$debsrc_work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
                -o "Dir::State::Lists=$debsrc_work/lists" -o APT::Sandbox::User=root)
    apt-get "${debsrc_apt[@]}" update -qq >&2
}

debsrc_start() {
    if [ -f "$1/done" ]; then
        echo "$1"
        exit 0
    fi
    echo "Building $2 into $1 (once)" >&2
    debsrc_init "$work"
}

native_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true; }

fetch_source() {
    local name=$1 want=$2 v
    local versions=()
    [ -n "$want" ] && versions+=("$want")
    while read -r v; do versions+=("$v"); done < <(apt-cache "${debsrc_apt[@]}" showsrc "$name" | sed -n 's/^Version: //p' | sort -Vr -u)
    for v in "${versions[@]}"; do
        rm -rf "$debsrc_work/$name.get" && mkdir -p "$debsrc_work/$name.get"
        if (cd "$debsrc_work/$name.get" && apt-get "${debsrc_apt[@]}" source -qq "$name=$v" >/dev/null 2>&1); then
            find "$debsrc_work/$name.get" -mindepth 1 -maxdepth 1 -type d | head -1
            return 0
        fi
    done
    echo "Cannot download the Debian source of $name" >&2
    return 1
}

zver=$(native_version zlib1g)
mver=$(native_version libopenmpt0)
[ -n "$mver" ] || mver=$(native_version libopenmpt0t64)

openmpt_options=(--disable-shared --enable-static
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
    --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2
    --without-sndfile --without-flac)
