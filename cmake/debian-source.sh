# debian-source.sh, sourced by the scripts that compile libraries from
# Debian's source packages (web/deps.sh, release/deps.sh): fetch_source NAME
# [VERSION] downloads and unpacks one source package from the machine's own
# Debian mirror through a private source list (apt's own configuration is
# left as it is), and prints its folder. Needs $work, a scratch folder.
mkdir -p "$work/lists/partial"
_mirror=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
[ -n "$_mirror" ] || _mirror=$(sed -n 's/^deb  *\(http[^ ]*\/debian\) .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -1)
[ -n "$_mirror" ] || _mirror=http://deb.debian.org/debian
_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
printf 'deb-src %s %s main\n' "$_mirror" "$_codename" >"$work/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
          -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root)

# The source version of the installed binary package NAME, empty when none.
native_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true; }

# Fetches the source package NAME at version WANT when the mirror has it,
# else the newest listed version that downloads. Prints its folder.
fetch_source() {
    local name=$1 want=${2:-} v
    # The list is read once per run of the sourcing script ($$ is the same in
    # the subshell that runs this function).
    if [ ! -f "$work/lists/updated-$$" ]; then
        rm -f "$work/lists/updated-"*
        apt-get "${apt_opts[@]}" update -qq >&2
        touch "$work/lists/updated-$$"
    fi
    local versions=()
    [ -n "$want" ] && versions+=("$want")
    while read -r v; do versions+=("$v"); done < <(apt-cache "${apt_opts[@]}" showsrc "$name" | sed -n 's/^Version: //p' | sort -Vr -u)
    for v in "${versions[@]}"; do
        rm -rf "$work/$name.get" && mkdir -p "$work/$name.get"
        if (cd "$work/$name.get" && apt-get "${apt_opts[@]}" source -qq "$name=$v" >/dev/null 2>&1); then
            find "$work/$name.get" -mindepth 1 -maxdepth 1 -type d | head -1
            return 0
        fi
    done
    echo "Cannot download the Debian source of $name" >&2
    return 1
}
