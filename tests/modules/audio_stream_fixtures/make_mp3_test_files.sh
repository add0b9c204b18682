#!/bin/sh
# Writes the MP3 files of the MP3 tests into the folder given, from sox-generated tones
# encoded by lame (sox, lame). Run by the tests themselves; nothing it makes is kept.
set -e
out="$1"
mkdir -p "$out"
cd "$out"
sox -n -r 44100 -c 1 -b 16 mono.wav synth 1 sine 440 gain -6
sox -n -r 44100 -c 2 -b 16 stereo.wav synth 1 sine 440 sine 660 gain -6
# Gapless: lame's Info frame records the encoder delay and padding.
lame --quiet -b 128 mono.wav mono_1s.mp3
lame --quiet --resample 22.05 -m s stereo.wav stereo_22k.mp3
# At 8 kHz the default 8 kbit/s frames are too small for the Info frame.
lame --quiet --resample 8 -b 32 mono.wav mono_8k.mp3
# Free format: the frame length is not in the headers.
lame --quiet --freeformat -b 400 mono.wav free_format.mp3
# No Info frame: the length is what the frames hold.
lame --quiet -t -b 128 mono.wav mono_no_info.mp3
# Scaled by lame beyond full scale: about ±1.14 decoded.
lame --quiet -b 128 --scale 2.4 mono.wav loud.mp3
rm -f mono.wav stereo.wav
