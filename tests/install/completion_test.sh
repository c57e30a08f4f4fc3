#!/usr/bin/env bash
# Runs the bash completions of tarn2lumora, tarn2lumora-gui, tarncrypt and lumora2tarn,
# as bash runs them on Tab, in a folder of sample files, and compares what
# they offer. The games after --game come from the real converter, found on
# PATH in PROGRAMS_DIR, listing the sample database.
# Usage: completion_test.sh COMPLETIONS_DIR PROGRAMS_DIR SAMPLE_DATABASE
set -uo pipefail
completions=$(realpath "$1")
export PATH="$(realpath "$2"):$PATH"
sample=$(realpath "$3")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mkdir folder 'my folder'
touch a.dat B.DAT notes.txt 'with space.dat' -- -odd.dat

source "$completions/tarn2lumora"
source "$completions/tarncrypt"
source "$completions/tarn2lumora-gui"
source "$completions/lumora2tarn"

failures=0
# check NAME EXPECTED WORD...: the words of the command line, the last being
# the word under the cursor; EXPECTED is what is offered, sorted, joined by |.
check() {
  local name=$1 expected=$2
  shift 2
  local COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMPREPLY=()
  local COMP_LINE="$*"
  local COMP_POINT=${#COMP_LINE}
  local function
  function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd '|')
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL $name: offered '$got', expected '$expected'"
    ((++failures))
  fi
}

all_options='--decipher-program|--game|--help|--json|--list|--quiet|--replace|--strict|--version|-V|-h|-l|-q'
check "options after a dash" "$all_options" tarn2lumora -
check "a long option by its start" '--list' tarn2lumora --li
check "INPUT: databases and folders" '-odd.dat|B.DAT|a.dat|folder|my folder|with space.dat' tarn2lumora ''
check "INPUT by its start" 'with space.dat' tarn2lumora w
check "OUTDIR: folders only" 'folder|my folder' tarn2lumora a.dat ''
check "OUTDIR after options" 'folder' tarn2lumora -q --strict a.dat f
check "nothing after OUTDIR" '' tarn2lumora a.dat folder ''
check "--list takes INPUT alone" '' tarn2lumora --list a.dat ''
check "a pattern is not a file" '' tarn2lumora --game ''
check "a pattern given with =" '' tarn2lumora --game = ''
check "the pattern is not INPUT" '-odd.dat|B.DAT|a.dat|folder|my folder|with space.dat' \
  tarn2lumora --game ZELD ''
check "the pattern given with = is not INPUT" 'folder|my folder' \
  tarn2lumora --game = ZELD a.dat ''
check "the deciphering program: any file" '-odd.dat|B.DAT|a.dat|folder|my folder|notes.txt|with space.dat' \
  tarn2lumora --decipher-program ''
check "the deciphering program given with =" 'notes.txt' tarn2lumora --decipher-program = n
check "nothing after --help" '' tarn2lumora --help ''
check "nothing after -V" '' tarn2lumora -V a
check "a dashed name after --" '-odd.dat' tarn2lumora -- -
sample_games='ABCD|ABCD_00002a1f|KRTX|KRTX_00c0ffee|PZL3|PZL3_000001a4'
check "--game: the games of the database" "$sample_games" tarn2lumora "$sample" --game ''
check "--game: by their start" 'KRTX|KRTX_00c0ffee' tarn2lumora "$sample" --game K
check "--game with =: the games" 'PZL3|PZL3_000001a4' tarn2lumora -q "$sample" --game = P
check "--game after another" 'ABCD|ABCD_00002a1f' tarn2lumora --game KRTX "$sample" --game A
check "--game without a database" '' tarn2lumora --game ''
check "--game with a database that is not there" '' tarn2lumora gone.dat --game ''
check "--game with a file that is no database" '' tarn2lumora notes.txt --game ''
check "the window: databases and folders" '-odd.dat|B.DAT|a.dat|folder|my folder|with space.dat' \
  tarn2lumora-gui ''
check "the window: one database only" '' tarn2lumora-gui a.dat ''
check "tarncrypt: options first" '--help|--version|-V|-d|-e|-h' tarncrypt ''
check "tarncrypt: INPUT any file" 'notes.txt' tarncrypt -d n
check "tarncrypt: OUTPUT any file" 'B.DAT' tarncrypt -e a.dat B
check "tarncrypt: nothing after OUTPUT" '' tarncrypt -d a.dat out ''
check "tarncrypt: nothing after --version" '' tarncrypt --version ''
touch g.cht h.cht.bak
check "lumora2tarn: options after a dash" \
  '--encipher|--encipher-program|--header-from|--help|--keep-going|--quiet|--replace|--strict|--version|-V|-h|-q' \
  lumora2tarn -
check "lumora2tarn: cheat files, databases and folders" \
  '-odd.dat|B.DAT|a.dat|folder|g.cht|h.cht.bak|my folder|with space.dat' lumora2tarn ''
check "lumora2tarn: more after the first" 'g.cht' lumora2tarn folder g
check "lumora2tarn: the header's database" '-odd.dat|B.DAT|a.dat|folder|my folder|with space.dat' \
  lumora2tarn --header-from ''
check "lumora2tarn: the enciphering program, any file" 'notes.txt' lumora2tarn --encipher-program n
check "lumora2tarn: nothing after --help" '' lumora2tarn --help ''

if ((failures > 0)); then
  echo "$failures completion cases failed"
  exit 1
fi
echo "the completions offer what each position takes"
