#!/usr/bin/env bash
# The kit as a user installs it, run from where it was put, never from the
# build folder:
#   install  cmake --install into a temporary DESTDIR under /usr/local; the files
#            are where they belong and the installed quor11 runs: --assemble on
#            the installed example, F1 finds the installed help file, and the
#            installed zeph11 runs what it assembled.
#   deb      the Debian package: dpkg-deb -c lists what belongs in it, its
#            dependencies are declared, lintian finds no error or warning, and
#            after dpkg -x into a temporary root the programs run there.
#   man      the manual pages as man -l shows them: every section, every option of
#            the program's usage text, quor11's environment variables; no
#            formatter warnings.
# usage: install.sh CASE BUILD_DIR SOURCE_DIR
CASE=$1
BUILD=$(realpath "$2")
SOURCE=$(realpath "$3")
QUOR11=$BUILD/ide/quor11   # replaced by the installed program below
. "$SOURCE/tests/e2e_ide/lib.sh"
e2e_setup "install-$CASE"

# The installed quor11 under ROOT ($1, with the prefix $2): the batch assembler
# on a copy of the installed example, then F1 in tmux, in a folder with no help
# file and a PATH that leads to none.
run_installed() {
    local root=$1 prefix=$2
    QUOR11=$root$prefix/bin/quor11
    [ -x "$QUOR11" ] || fail "no program at $QUOR11"
    "$QUOR11" --version | grep -q "^quor11 " || fail "the installed quor11 does not run"
    cp -r "$root$prefix/share/doc/quor11/examples/"* "$WORK/"
    (cd "$WORK" && "$QUOR11" --assemble blink.asm) || fail "--assemble of the installed example failed"
    [ -n "$(file_ci "$WORK" blink.s19)" ] || fail "--assemble wrote no blink.s19"
    [ -z "$(file_ci "$WORK" quor11.hlp)" ] || fail "a help file in the working folder"
    start_quor11 PATH=/usr/bin:/bin -- blink.asm
    keys F1
    expect_text "Help index"
    screen_text | grep -q "problem with help file" && fail "the installed help file was not found"
    keys Escape
    leave_program
    # QUOR11_COM2=sim finds the installed monitor image: its prompt in F7.
    stop_tmux
    start_quor11 PATH=/usr/bin:/bin QUOR11_COM2=sim -- blink.asm
    keys F7
    expect_text " COMM WINDOW " 19
    wait_for $PATIENCE 'screen_text | grep -qF "HELP lists the commands"' ||
        fail "the installed monitor image was not found: $(screen_text)"
    keys F10
    wait_for $PATIENCE '! screen_text | grep -qF " COMM WINDOW "' || fail "F10 did not close the terminal"
    leave_program
    # The installed zeph11 runs what the installed quor11 assembled.
    local zeph11=$root$prefix/bin/zeph11
    printf ' ORG $2000\nSTART LDAA #$2A\n SWI\n ORG $FFFE\n FDB START\n END\n' >"$WORK/run.asm"
    (cd "$WORK" && "$QUOR11" --assemble run.asm) || fail "--assemble of run.asm failed"
    "$zeph11" --run "$(file_ci "$WORK" run.s19)" --until-swi 2>"$WORK/zeph11.out" ||
        { cat "$WORK/zeph11.out"; fail "the installed zeph11 failed"; }
    grep -q "^PC=2002 A=2A " "$WORK/zeph11.out" || { cat "$WORK/zeph11.out"; fail "zeph11 did not run the program"; }
}

# Every file FILES ($1, one path a line) lists is in the list LISTING ($2).
expect_files() {
    local f
    while read -r f; do
        [ -z "$f" ] && continue
        grep -qxF -- "$f" <<<"$2" || fail "missing: $f"
    done <<<"$1"
}

installed_files() {
    local p=$1
    cat <<EOF
$p/bin/quor11
$p/bin/zeph11
$p/share/quor11/quor11.hlp
$p/share/quor11/monitor.s19
$p/share/man/man1/quor11.1$2
$p/share/man/man1/zeph11.1$2
$p/libexec/quor11/timerlab
$p/libexec/quor11/tablefill
$p/libexec/quor11/callargs
$p/libexec/quor11/wideshift
$p/share/doc/quor11/README.md
$p/share/doc/quor11/examples/blink.asm
$p/share/doc/quor11/examples/monitor/monitor.asm
$p/share/doc/quor11/examples/monitor/hello.asm
EOF
}

case $CASE in
install)
    root=$WORK/dest
    DESTDIR=$root cmake --install "$BUILD" --prefix /usr/local >"$WORK/install.log" ||
        { cat "$WORK/install.log"; fail "cmake --install failed"; }
    listing=$(cd "$root" && find . -type f | sed 's#^\.##' | sort)
    expect_files "$(installed_files /usr/local "")" "$listing"
    # Only the examples' sources: nothing an assembly left in examples/.
    grep -E '/examples/.*\.(s19|hex|lst|map)$' <<<"$listing" && fail "assembler output installed"
    # The build folder's own copy is not what is found.
    run_installed "$root" /usr/local
    echo "PASS: installed into DESTDIR under /usr/local; the installed quor11 assembles and finds its help"
    ;;
deb)
    deb=$(bash "$SOURCE/scripts/deb.sh" "$BUILD" "$WORK/deb") || fail "scripts/deb.sh failed"
    listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#; s#/$##' | sort)
    expect_files "$(installed_files /usr .gz)
/usr/share/doc/quor11/copyright
/usr/share/doc/quor11/changelog.gz" "$listing"
    grep -q '^/usr/local' <<<"$listing" && fail "files under /usr/local in the package"
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libstdc++6; do
        grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    # Errors and warnings only: the plain build lacks the hardening flags that
    # make deb adds, which lintian reports as information.
    lintian --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 ||
        { cat "$WORK/lintian.log"; fail "lintian"; }
    root=$WORK/root
    dpkg -x "$deb" "$root" || fail "dpkg -x"
    run_installed "$root" /usr
    "$root/usr/libexec/quor11/tablefill" || fail "the unpacked tablefill does not run"
    echo "PASS: the package holds the kit, declares $depends, passes lintian and runs unpacked"
    ;;
man)
    root=$WORK/dest
    DESTDIR=$root cmake --install "$BUILD" --prefix /usr/local >/dev/null || fail "cmake --install failed"
    bin=$root/usr/local/bin
    for program in quor11 zeph11; do
        page=$root/usr/local/share/man/man1/$program.1
        [ -f "$page" ] || fail "no manual page for $program installed"
        text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$WORK/man.err" | sed 's/.\x08//g') || fail "man -l $program.1 failed"
        [ -s "$WORK/man.err" ] && { cat "$WORK/man.err"; fail "the formatter warns on $program.1"; }
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
            grep -qx "$section" <<<"$text" || fail "$program.1 has no section $section"
        done
        # Every option of the program's own usage text is on its page.
        if [ $program = quor11 ]; then usage=$("$bin/quor11" --help); else usage=$("$bin/zeph11" 2>&1); fi
        options=$(grep -oE -- '--[a-z][a-z=-]*[a-z]' <<<"$usage" | sort -u)
        [ -n "$options" ] || fail "no options in the usage text of $program"
        for option in $options; do
            grep -qF -- "$option" <<<"$text" || fail "$program.1 does not show $option"
        done
        if [ $program = quor11 ]; then
            for variable in QUOR11_COM1 QUOR11_COM4 QUOR11_HEAP QUOR11_LPT1 COMSPEC; do
                grep -qw "$variable" <<<"$text" || fail "quor11.1 does not name $variable"
            done
        fi
    done
    echo "PASS: man -l shows every section and option of quor11(1) and zeph11(1), and quor11's variables"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
