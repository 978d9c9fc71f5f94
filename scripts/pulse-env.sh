# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# A private sound server for the tests, the benchmarks and the screenshots:
# PulseAudio, or PipeWire with its PulseAudio service (pipewire-pulse), as
# most current desktops run. SPOOLWRIGHT_SOUND_SERVER=pulseaudio (the default)
# or pipewire chooses; both offer the same devices and the same variables, so
# whatever runs against one runs against the other.
#
# Source this file, then call `pulse_start` and (from an EXIT trap) `pulse_stop`.
#
# The server lives in a runtime folder of its own, so it never touches the
# sound server of the desktop it runs on, and it is stopped by the PID it
# wrote (PulseAudio) or by its process group (PipeWire), never by name. It
# offers:
#   speakers            a null sink, the default sink; recording speakers.monitor
#                       gives back what was played, bit for bit
#   feed_line, feed_cd  null sinks the tests play into (pacat -d feed_line ...)
#   linein, cdaudio     real-time sources recording those two sinks, described
#                       as "Line-In" and "CD Audio", like inputs of a sound card
#
# Feed the inputs with some slack, e.g.
#   pacat -p -d feed_line --latency-msec=100 --raw --format=s16le --rate=44100 --channels=2 FILE
# and what linein records is bit for bit what was played. With 20 ms, on a
# loaded machine (load 5-9 on two cores) the feeder fell behind and the
# recording had jumps and short runs of silence.
#
# pulse_start exports for the programs started after it:
#   XDG_RUNTIME_DIR            the private runtime folder
#   PULSE_SERVER               unix:$XDG_RUNTIME_DIR/pulse/native
#   SPOOLWRIGHT_TEST_PULSE=1   tests that need a sound server run only when set
#   SPOOLWRIGHT_SOUND_SERVER   pulseaudio or pipewire: the kind that runs
#   SPOOLWRIGHT_FEED_LINE      feed_line, the sink behind the source "linein"
#   SPOOLWRIGHT_FEED_CD        feed_cd, the sink behind the source "cdaudio"
#   PULSE_CLIENTCONFIG         a client.conf with autospawn off
# Either server writes its PulseAudio service's PID to
# $XDG_RUNTIME_DIR/pulse/pid.
#
# Both servers warn when they run as root (as in CI) and then run normally.
# PipeWire needs a session bus for WirePlumber, its session manager (without
# it nothing links a stream to a device): the three run under a
# dbus-run-session of their own. docs/sound-servers.md says how the two
# servers differ.

_PULSE_DIR=""
_PULSE_PID=""
_PULSE_GROUP=""          # PipeWire: the process group of the bus and the three
_PULSE_GROUP_JOB=""      # PipeWire: the job that started it, to be reaped
_PULSE_KEEPER_PIDS=()

_pulse_log_tail() {
  local log
  for log in "$_PULSE_DIR/pa.log" "$_PULSE_DIR/pw.log"; do
    if [[ -n "$_PULSE_DIR" && -f "$log" ]]; then
      echo "--- last lines of $log ---" >&2
      tail -n 20 "$log" >&2
    fi
  done
}

_pulse_now_ms() { date +%s%3N; }

# True while the process runs; a zombie counts as gone. Reads /proc, since a
# minimal system may have no ps.
_pulse_alive() {
  local line state
  read -r line 2>/dev/null <"/proc/$1/stat" || return 1
  state=${line##*) }
  [[ "${state%% *}" != Z ]]
}

# True while any process of the group runs (zombies count as gone).
_pulse_group_alive() {
  local stat line rest state pgid
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    rest=${line##*) }
    # After the name: state, parent, process group.
    read -r state _ pgid _ <<<"$rest"
    [[ "$pgid" == "$1" && "$state" != Z ]] && return 0
  done
  return 1
}

# _pulse_end WHAT ALIVE-CHECK ID KILL-TARGET: asks the server to stop, polls
# until it is gone (it is not our child, or not only), and ends it hard if it
# has not left within 5 s.
_pulse_end() {
  local what=$1 alive=$2 id=$3 target=$4 i
  kill -TERM -- "$target" 2>/dev/null || true
  for (( i = 0; i < 50; i++ )); do
    "$alive" "$id" || return 0
    sleep 0.1
  done
  echo "pulse_stop: $what did not stop; killing it" >&2
  kill -KILL -- "$target" 2>/dev/null || true
}

_pulse_need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "pulse_start: '$tool' is missing (see the test packages in scripts/packages.sh)" >&2
      return 1
    fi
  done
}

# PulseAudio: a daemon that detaches and writes its PID file.
_pulse_start_pulseaudio() {
  _pulse_need pulseaudio || return 1
  # HOME and XDG_CONFIG_HOME point into the private folder for the server
  # alone, so that it writes its cookie there and not into the user's home.
  # Clients of the same user are let in without a cookie on the unix socket.
  if ! HOME="$_PULSE_DIR/home" XDG_CONFIG_HOME="$_PULSE_DIR/home/.config" \
      pulseaudio -n --daemonize=yes --system=no --exit-idle-time=-1 --disallow-exit \
        --log-target="file:$_PULSE_DIR/pa.log" \
        -L module-native-protocol-unix; then
    echo "pulse_start: pulseaudio did not start" >&2
    return 1
  fi
}

# PipeWire: pipewire, its session manager and its PulseAudio service in a
# session of their own, on a private session bus.
_pulse_start_pipewire() {
  _pulse_need pipewire wireplumber pipewire-pulse dbus-run-session setsid || return 1
  local home="$_PULSE_DIR/home"
  mkdir -p "$home/.config/pipewire/pipewire.conf.d" "$home/.config/wireplumber/main.lua.d" \
    "$home/.config/wireplumber/bluetooth.lua.d"
  # The graph follows a 44.1 kHz stream instead of resampling it to 48 kHz:
  # then what an input records is bit for bit what was fed, as on PulseAudio.
  # It also starts at 44.1 kHz, the rate of the tests' feeds: a graph that
  # switches rate only once a stream has begun passes that stream's first
  # few milliseconds through the resampler, and those frames are no longer
  # the samples that were fed.
  # Each period of the graph lasts at least 2048 frames (46 ms), where the
  # tests' 20 ms recordings would have it at 512 (12 ms). A server held up
  # for longer than a period misses that period: its 512 frames of the
  # recording come out as silence or are gone, and a test that checks the
  # recording bit for bit fails. On the virtual machines CI runs on, the
  # server is held up for that long now and then (two such tests failed in
  # one CI run). A server stopped on purpose for 15 ms lost a period every
  # time at 512 frames; one stopped for 40 ms lost nothing at 2048.
  cat >"$home/.config/pipewire/pipewire.conf.d/spoolwright-test.conf" <<'CONF'
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 48000 ]
    default.clock.min-quantum = 2048
}
CONF
  # The machine's own cards, cameras and Bluetooth devices are not the test
  # server's: a desktop's sound server keeps them to itself.
  cat >"$home/.config/wireplumber/main.lua.d/60-spoolwright-test.lua" <<'CONF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
CONF
  cat >"$home/.config/wireplumber/bluetooth.lua.d/60-spoolwright-test.lua" <<'CONF'
bluez_monitor.enabled = false
CONF
  # The inner shell notes its process group (the new session's) before it
  # starts the three, whether or not setsid had to fork.
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
    XDG_DATA_HOME="$home/.local/share" \
    setsid dbus-run-session -- sh -c \
      'cut -d" " -f5 /proc/$$/stat >"$0/group"; pipewire & sleep 0.5; wireplumber & pipewire-pulse & wait' \
      "$_PULSE_DIR" </dev/null >"$_PULSE_DIR/pw.log" 2>&1 &
  _PULSE_GROUP_JOB=$!
  local deadline=$(( $(_pulse_now_ms) + 5000 ))
  until [[ -s "$_PULSE_DIR/group" ]]; do
    if (( $(_pulse_now_ms) > deadline )); then
      echo "pulse_start: PipeWire's session did not start" >&2
      return 1
    fi
    sleep 0.05
  done
  _PULSE_GROUP=$(<"$_PULSE_DIR/group")
  _PULSE_GROUP=${_PULSE_GROUP//[^0-9]/}
}

# _pulse_set_default sink|source NAME: makes NAME the default. PipeWire
# keeps the defaults in metadata that its session manager provides; until
# WirePlumber has started, pipewire-pulse already answers but refuses the
# change ("Not supported"), so it is asked again for up to 5 s.
_pulse_set_default() {
  local deadline=$(( $(_pulse_now_ms) + 5000 ))
  until pactl "set-default-$1" "$2" 2>/dev/null; do
    if (( $(_pulse_now_ms) > deadline )); then
      pactl "set-default-$1" "$2"
      return
    fi
    sleep 0.1
  done
}

pulse_start() {
  local kind=${SPOOLWRIGHT_SOUND_SERVER:-pulseaudio}
  if [[ "$kind" != pulseaudio && "$kind" != pipewire ]]; then
    echo "pulse_start: SPOOLWRIGHT_SOUND_SERVER must be pulseaudio or pipewire, not '$kind'" >&2
    return 1
  fi
  _pulse_need pactl pacat parec || return 1
  if [[ -n "$_PULSE_DIR" ]]; then
    echo "pulse_start: a private server is already running (in $_PULSE_DIR)" >&2
    return 1
  fi

  # A short path: the socket's full name must fit in a unix socket address.
  _PULSE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/spoolwright-pulse.XXXXXX") || return 1
  export XDG_RUNTIME_DIR="$_PULSE_DIR"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  # No client may start a server of its own behind our back.
  export PULSE_CLIENTCONFIG="$_PULSE_DIR/client.conf"
  printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"
  mkdir -p "$_PULSE_DIR/home"

  if ! "_pulse_start_$kind"; then
    _pulse_log_tail
    pulse_stop
    return 1
  fi

  # Wait for the PID file and for the server to answer.
  local deadline=$(( $(_pulse_now_ms) + 10000 ))
  until [[ -s "$_PULSE_DIR/pulse/pid" ]] && pactl info >/dev/null 2>&1; do
    if (( $(_pulse_now_ms) > deadline )); then
      echo "pulse_start: the private server did not answer within 10 s" >&2
      _pulse_log_tail
      pulse_stop
      return 1
    fi
    sleep 0.1
  done
  if [[ "$kind" == pulseaudio ]]; then
    _PULSE_PID=$(<"$_PULSE_DIR/pulse/pid")
    _PULSE_PID=${_PULSE_PID//[^0-9]/}
  fi

  # Module arguments are parsed twice: the property list needs its own quotes
  # inside the argument's quotes when a value has a space in it.
  # speakers runs without rewinds: when a new stream starts, a sink that
  # rewinds re-renders the last few milliseconds, and a recording of its
  # monitor never gets the re-rendered start (5-15 ms of the stream went
  # missing, for pacat and QAudioSink alike). The feed sinks keep their
  # rewinds: the remap sources follow them, and with rewinds a feeder that
  # falls a little behind is rewritten in place instead of leaving a gap.
  local ok=1
  pactl load-module module-null-sink sink_name=speakers norewinds=1 \
      "sink_properties='device.description=Speakers'" >/dev/null || ok=0
  _pulse_set_default sink speakers || ok=0
  pactl load-module module-null-sink sink_name=feed_line \
      "sink_properties='device.description=\"Line-In feed\"'" >/dev/null || ok=0
  pactl load-module module-null-sink sink_name=feed_cd \
      "sink_properties='device.description=\"CD Audio feed\"'" >/dev/null || ok=0
  pactl load-module module-remap-source master=feed_line.monitor source_name=linein \
      "source_properties='device.description=Line-In'" >/dev/null || ok=0
  pactl load-module module-remap-source master=feed_cd.monitor source_name=cdaudio \
      "source_properties='device.description=\"CD Audio\"'" >/dev/null || ok=0
  # Loading order would make linein the default anyway; say so explicitly.
  _pulse_set_default source linein || ok=0
  if (( !ok )); then
    echo "pulse_start: setting up the private server's devices failed" >&2
    _pulse_log_tail
    pulse_stop
    return 1
  fi

  # An idle null sink renders ahead in blocks of about 2 s. Then a new
  # playback stream stalls, and a new recording of its monitor (or of a
  # source remapped from it) waits up to 1.7 s for its first data and can
  # lose the first milliseconds of what is played. One low-latency recording
  # on each monitor keeps the sinks rendering in small blocks, in real time.
  local monitor
  for monitor in speakers.monitor feed_line.monitor feed_cd.monitor; do
    parec -d "$monitor" --latency-msec=20 >/dev/null 2>&1 &
    _PULSE_KEEPER_PIDS+=("$!")
  done

  # The sinks switch to the small blocks only once their current block has
  # been played: wait until a new recording of each input starts at once.
  # PipeWire has no such blocks (its graph runs in small periods from the
  # start), but a stream there starts only once WirePlumber has linked it:
  # the same wait shows that linking works, with more slack for it.
  local source start elapsed prompt=400
  [[ "$kind" == pipewire ]] && prompt=1500
  for source in linein cdaudio; do
    deadline=$(( $(_pulse_now_ms) + 8000 ))
    while :; do
      start=$(_pulse_now_ms)
      timeout 5 parec -d "$source" --latency-msec=20 --raw 2>/dev/null \
        | head -c 4096 >/dev/null || true
      elapsed=$(( $(_pulse_now_ms) - start ))
      if (( elapsed < prompt )); then break; fi
      if (( $(_pulse_now_ms) > deadline )); then
        echo "pulse_start: warning: '$source' still takes ${elapsed} ms to deliver its first data" >&2
        break
      fi
    done
  done

  export SPOOLWRIGHT_TEST_PULSE=1
  export SPOOLWRIGHT_SOUND_SERVER=$kind
  export SPOOLWRIGHT_FEED_LINE=feed_line
  export SPOOLWRIGHT_FEED_CD=feed_cd
  return 0
}

# Stops what pulse_start started, by PID or process group, and removes its
# folder. Safe to call more than once and after a failed start.
pulse_stop() {
  local pid
  for pid in "${_PULSE_KEEPER_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  _PULSE_KEEPER_PIDS=()

  if [[ -n "$_PULSE_GROUP" ]]; then
    # PipeWire: the whole session at once, bus and all.
    _pulse_end "the private PipeWire (process group $_PULSE_GROUP)" _pulse_group_alive "$_PULSE_GROUP" \
      "-$_PULSE_GROUP"
    _PULSE_GROUP=""
  elif [[ -z "$_PULSE_PID" && -n "$_PULSE_DIR" && -s "$_PULSE_DIR/pulse/pid" ]]; then
    _PULSE_PID=$(<"$_PULSE_DIR/pulse/pid")
    _PULSE_PID=${_PULSE_PID//[^0-9]/}
  fi
  if [[ -n "$_PULSE_PID" ]]; then
    _pulse_end "the private server (PID $_PULSE_PID)" _pulse_alive "$_PULSE_PID" "$_PULSE_PID"
    _PULSE_PID=""
  fi
  if [[ -n "$_PULSE_GROUP_JOB" ]]; then
    wait "$_PULSE_GROUP_JOB" 2>/dev/null || true
    _PULSE_GROUP_JOB=""
  fi

  if [[ -n "$_PULSE_DIR" ]]; then
    rm -rf -- "$_PULSE_DIR"
    _PULSE_DIR=""
  fi
  return 0
}
