#!/usr/bin/env bash
# Generates the default Czech prompts into OUTDIR/Zvuky: the digits 0-9 and every default alert
# file, spoken by espeak-ng's Czech voice; the call and warning files begin with a short gong
# made by sox. 16-bit mono PCM WAV at 22050 Hz. Recorded files in the program folder replace them.
set -euo pipefail
out=${1:?usage: make-prompts.sh OUTDIR}/Zvuky
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rate=22050

# A two-tone gong: 0.9 s, fading out.
sox -n -r $rate -c 1 -b 16 "$tmp/gong.wav" synth 0.9 sine 659 sine 523 remix - \
  fade q 0.005 0.9 0.7 gain -n -6

# say FILE TEXT [gong]: the text spoken, after the gong when asked.
say() {
  local file=$1 text=$2
  espeak-ng -v cs -s 150 -w "$tmp/voice.wav" "$text"
  sox "$tmp/voice.wav" -r $rate -c 1 -b 16 "$tmp/voice16.wav" gain -n -3
  if [ "${3:-}" = gong ]; then
    sox "$tmp/gong.wav" "$tmp/voice16.wav" "$out/$file.WAV"
  else
    cp "$tmp/voice16.wav" "$out/$file.WAV"
  fi
}

digits=(nula jedna dva tři čtyři pět šest sedm osm devět)
for d in "${!digits[@]}"; do say "$d" "${digits[$d]}"; done

# The queue's alerts; those that carry a number have a part before and after it.
say "Vstoupí další před" "Číslo" gong
say "Vstoupí další po" "prosím vstupte."
say "Připraví se před" "Připraví se číslo"
say "Připraví se po" "prosím."
say "Vytištěn nový lístek před" "Váš lístek má číslo"
say "Vytištěn nový lístek po" "Vyčkejte prosím na vyvolání."
say "Fronta je uzavřena" "Fronta je uzavřena." gong
say "Dveře jsou otevřeny" "Dveře jsou otevřeny, vstupte." gong
# The print box's alerts.
say "Došel papír" "Došel papír v tiskárně lístků." gong
say "Ořezávač se zasekl" "Ořezávač papíru se zasekl." gong
say "Hlava je zvednutá" "Hlava tiskárny je zvednutá." gong
say "Tiskárna je přehřátá" "Tiskárna je přehřátá." gong
say "Bude testovací tisk" "Bude testovací tisk." gong
say "Tlačítko je vypnuté" "Toto tlačítko je vypnuté."
# The operators' warnings at the desk.
say "Nový do prázdné lobrany" "Nový pacient v prázdné čekárně." gong
say "Nový naléhavý případ" "Nový naléhavý případ." gong
say "Přetížení pracovní doby" "Přetížení pracovní doby." gong
say "Dochází papír" "Dochází papír." gong
say "Papír došel" "Papír došel." gong

# The demo panel's stand-ins for the print box's beeper: a short high beep, and two low ones.
sox -n -r $rate -c 1 -b 16 "$out/DemoBeepOk.wav" synth 0.12 sine 2000 fade q 0.005 0.12 0.02 \
  gain -n -6
sox -n -r $rate -c 1 -b 16 "$tmp/low.wav" synth 0.15 square 400 fade q 0.005 0.15 0.02 gain -n -9
sox -n -r $rate -c 1 -b 16 "$tmp/gap.wav" trim 0 0.08
sox "$tmp/low.wav" "$tmp/gap.wav" "$tmp/low.wav" "$out/DemoBeepError.wav"
