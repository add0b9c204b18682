#!/bin/sh
# Remakes the audio stream fixtures from sox-generated tones (sox, vorbis-tools, lame).
set -e
cd "$(dirname "$0")"
t=$(mktemp -d)
sox -n -r 44100 -c 2 -b 16 "$t/s.wav" synth 1 sine 440 sine 660 gain -6
oggenc -Q -q 3 -o sine_stereo_1s.ogg "$t/s.wav"
sox -n -r 22050 -c 1 -b 16 "$t/m.wav" synth 0.5 sine 300 gain -6
oggenc -Q -q 3 -o sine_mono_half.ogg "$t/m.wav"
sox -n -r 44100 -c 1 -b 16 "$t/t.wav" synth 100s sine 1000 gain -6
oggenc -Q -q 3 -o tiny_mono_92.ogg "$t/t.wav"
sox -n -r 44100 -c 3 -b 16 "$t/c.wav" synth 0.25 sine 200 sine 400 sine 800 gain -6
oggenc -Q -q 3 -o three_channels.ogg "$t/c.wav"
/usr/bin/python3 spoil_audio_packets.py sine_stereo_1s.ogg no_audio_packets.ogg
for i in $(seq 1 300); do echo "NOTE$i=x"; done > "$t/comments.txt"
cp tiny_mono_92.ogg many_comments.ogg
vorbiscomment -w -c "$t/comments.txt" many_comments.ogg
sox -n -r 44100 -c 1 -b 16 "$t/m1.wav" synth 1 sine 440 gain -6
lame --quiet -b 128 "$t/m1.wav" sine_mono_1s.mp3
lame --quiet --resample 8 "$t/m1.wav" sine_mono_8k.mp3
sox -n -r 44100 -c 1 -b 16 "$t/m03.wav" synth 0.3 sine 440 gain -6
lame --quiet --freeformat -b 400 "$t/m03.wav" freeformat.mp3
sox -n -r 44100 -c 2 -b 16 "$t/s1.wav" synth 1 sine 440 sine 660 gain -6
lame --quiet --resample 22.05 -m s "$t/s1.wav" sine_stereo_22k.mp3
rm -r "$t"
