#!/usr/bin/env python3
"""The documents made from the flag tables, and the programs' usage errors.

    check_docs.py FLAGDOC FLAGDOC_DIR HAND_PAGES_DIR CLI [CHART]

- bash completion offers every flag of the table for each command, the
  subcommands after the program's name, and directories after --dir;
- every program has a Japanese and an English manual page and `man -l`
  renders each;
- a usage error is one line naming the fault and --help, exit 2, of every
  program's parser; --version exits 0.
"""
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from checks import check, scratch, verdict  # noqa: E402


def names(flagdoc, program, word):
    args = [flagdoc, "--names", program] + ([word] if word else [])
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.split()


def complete(script, program, words, cwd):
    """COMPREPLY for the command line `program words...` with the cursor on the last word."""
    line = [program] + words
    quoted = " ".join("'%s'" % w for w in line)
    fn = "_" + program.replace("-", "_")
    bash = 'source "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; %s; printf "%%s\\n" "${COMPREPLY[@]}"' % (
        script, quoted, len(line) - 1, fn)
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", bash], capture_output=True, text=True, cwd=cwd)
    check(r.returncode == 0 and r.stderr == "", "%s: completion runs (%s)" % (" ".join(line), r.stderr))
    return [w for w in r.stdout.split("\n") if w]


def main():
    flagdoc, docs, hand, cli = sys.argv[1:5]
    chart = sys.argv[5] if len(sys.argv) > 5 else ""
    docs, hand = pathlib.Path(docs), pathlib.Path(hand)
    with scratch("varnok-docs-") as work:
        os.mkdir(os.path.join(work, "somedir"))
        open(os.path.join(work, "somefile"), "w").close()
        for program, words in (("varnoksim-cli", ["", "sweep", "guess"]), ("varnoksim-mpi", ["", "sweep"])):
            script = docs / "completions" / program
            for word in words:
                table = names(flagdoc, program, word)
                check(len(table) > 5, "%s %s: the table has its flags" % (program, word))
                offered = complete(script, program, ([word] if word else []) + ["--"], work)
                check(sorted(offered) == sorted(table),
                      "%s %s: completion offers the table's flags, no more (%s)" %
                      (program, word, sorted(set(offered) ^ set(table))))
            first = complete(script, program, [""], work)
            for word in words[1:]:
                check(word in first, "%s: the subcommand %s is offered" % (program, word))
            check(complete(script, program, ["--dir", ""], work) == ["somedir"], "%s: --dir offers directories" % program)
            check(complete(script, program, ["--seed", ""], work) == [], "%s: a number offers nothing" % program)

        pages = {"ja": [], "en": []}
        for lang, sub in (("ja", "man/ja/man1"), ("en", "man/man1")):
            pages[lang] += sorted((docs / sub).glob("*.1")) + sorted((hand / lang).glob("*.1"))
        for lang, found in pages.items():
            programs = sorted(p.stem for p in found)
            check(programs == ["varnoksim", "varnoksim-chart", "varnoksim-cli", "varnoksim-mpi", "varnoksim-start"],
                  "%s: a page for every program (%s)" % (lang, programs))
            for page in found:
                r = subprocess.run(["man", "-l", str(page)], capture_output=True, text=True,
                                   env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LANG="C.UTF-8"))
                check(r.returncode == 0 and page.stem in r.stdout and len(r.stdout.splitlines()) > 8,
                      "man -l %s renders (%s)" % (page, r.stderr))

        bad = [[cli, "--bogus"], [cli, "1000"], [cli, "--normal"], [cli, "--fast=1"], [cli, "--journal", "j"],
               [cli, "sweep", "--bogus"], [cli, "sweep", "--window", "10", "--end-game", "900"],
               [cli, "guess", "--bogus"], [cli, "guess"]]
        if chart:
            bad += [[chart], [chart, "a.json"], [chart, "--bogus"]]
        for args in bad:
            r = subprocess.run(args + ["--dir", work] if args[0] == cli and args[1:2] != ["--normal"] else args,
                               capture_output=True, text=True, cwd=work)
            lines = r.stderr.splitlines()
            said = " ".join(os.path.basename(a) for a in args)
            check(r.returncode == 2, "%s: exit 2 (%d)" % (said, r.returncode))
            check(len(lines) == 1 and "--help" in lines[0], "%s: one line naming --help (%s)" % (said, r.stderr))
            check(r.stdout == "", "%s: nothing on stdout" % said)
        for program in [cli] + ([chart] if chart else []):
            r = subprocess.run([program, "--version"], capture_output=True, text=True)
            check(r.returncode == 0 and r.stdout.startswith(os.path.basename(program) + " "),
                  "%s --version exits 0 (%d %s)" % (program, r.returncode, r.stdout))
    return verdict("completion, manual pages and usage errors agree with the flag tables")


if __name__ == "__main__":
    sys.exit(main())
