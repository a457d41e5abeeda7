#!/bin/bash
# A private PulseAudio with a null sink, for the tests of real audio.
#
#   eval "$(tools/pulse-null.sh start DIR)"   start it in DIR; prints the exports to use
#   tools/pulse-null.sh stop DIR              stop it
# DIR/server.pid holds the server's process, for a test that takes the server away.
#
# The sink "nullsink" (the default) plays into nothing; what is played there is recorded
# from its monitor (parec -d nullsink.monitor, or the source "LoopMic"). The default source
# is a steady tone the server makes itself, 1050 Hz at half of full scale, 44100 Hz (42
# samples a period): it never stalls or skips however busy the machine is, so a test can
# tell each sample's place by it. A second pair, the sink "OtherSink" and the source
# "OtherMic" (a tone of 1470 Hz, 30 samples a period), is there to be chosen by name. A
# low-latency reader (a keeper) stays on each sink's monitor: without one a null sink
# renders in 2 s blocks and a new stream can stall for up to 2 s.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [[ -z $cmd || -z $dir ]]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi
dir=$(mkdir -p "$dir" && cd "$dir" && pwd)
export XDG_RUNTIME_DIR=$dir/xdg PULSE_SERVER=unix:$dir/pulse.sock

case $cmd in
start)
    for tool in pulseaudio pactl parec; do
        command -v $tool >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
    done
    mkdir -p -m700 "$XDG_RUNTIME_DIR"
    cat >"$dir/null.pa" <<PA
load-module module-null-sink sink_name=nullsink sink_properties=device.description=NullSink
load-module module-remap-source master=nullsink.monitor source_name=loopmic source_properties=device.description=LoopMic
load-module module-null-sink sink_name=othersink sink_properties=device.description=OtherSink
load-module module-null-sink sink_name=tonesink sink_properties=device.description=ToneSink
load-module module-sine sink=tonesink rate=44100 frequency=1050
load-module module-remap-source master=tonesink.monitor source_name=tonemic source_properties=device.description=ToneMic
load-module module-null-sink sink_name=othertonesink sink_properties=device.description=OtherToneSink
load-module module-sine sink=othertonesink rate=44100 frequency=1470
load-module module-remap-source master=othertonesink.monitor source_name=othermic source_properties=device.description=OtherMic
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse.sock
set-default-sink nullsink
set-default-source tonemic
PA
    pulseaudio --daemonize=yes -n -F "$dir/null.pa" --exit-idle-time=-1 \
        --log-target=file:"$dir/pa.log" 2>/dev/null
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.05
    done
    pactl info >/dev/null 2>&1 || { echo "$0: the server did not start; see $dir/pa.log" >&2; exit 1; }
    pgrep -n -f "pulseaudio.*$dir/null.pa" >"$dir/server.pid"
    : >"$dir/keeper.pid"
    for sink in nullsink othersink tonesink othertonesink; do
        parec -d $sink.monitor --latency-msec=10 >/dev/null 2>&1 &
        echo $! >>"$dir/keeper.pid"
    done
    echo "export XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' PULSE_SERVER='$PULSE_SERVER'"
    ;;
stop)
    if [[ -f $dir/keeper.pid ]]; then
        kill $(cat "$dir/keeper.pid") 2>/dev/null || true
        rm -f "$dir/keeper.pid"
    fi
    pactl exit 2>/dev/null || true
    # The server removes its files as it goes; wait for it, so DIR can be removed after.
    if [[ -f $dir/server.pid ]]; then
        server=$(cat "$dir/server.pid")
        for _ in $(seq 100); do
            kill -0 "$server" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$server" 2>/dev/null || true
    fi
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
