# shellcheck shell=bash
# A private PulseAudio server for the tests, the benchmarks and the screenshots.
#
# Source this file, then call `pulse_start` and (from an EXIT trap) `pulse_stop`.
#
# The server lives in a runtime folder of its own, so it never touches the
# sound server of the desktop it runs on, and it is stopped by the PID it
# wrote, never by name. It offers:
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
#   SPOOLWRIGHT_FEED_LINE      feed_line, the sink behind the source "linein"
#   SPOOLWRIGHT_FEED_CD        feed_cd, the sink behind the source "cdaudio"
#   PULSE_CLIENTCONFIG         a client.conf with autospawn off
#
# pulseaudio warns when it runs as root (as in CI) and then runs normally.

_PULSE_DIR=""
_PULSE_PID=""
_PULSE_KEEPER_PIDS=()

_pulse_log_tail() {
  if [[ -n "$_PULSE_DIR" && -f "$_PULSE_DIR/pa.log" ]]; then
    echo "--- last lines of $_PULSE_DIR/pa.log ---" >&2
    tail -n 20 "$_PULSE_DIR/pa.log" >&2
  fi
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

pulse_start() {
  local tool
  for tool in pulseaudio pactl pacat parec; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "pulse_start: '$tool' is missing (packages pulseaudio and pulseaudio-utils)" >&2
      return 1
    fi
  done
  if [[ -n "$_PULSE_PID" ]]; then
    echo "pulse_start: a private server is already running (PID $_PULSE_PID)" >&2
    return 1
  fi

  # A short path: the socket's full name must fit in a unix socket address.
  _PULSE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/spoolwright-pulse.XXXXXX") || return 1
  export XDG_RUNTIME_DIR="$_PULSE_DIR"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  # No client may start a server of its own behind our back.
  export PULSE_CLIENTCONFIG="$_PULSE_DIR/client.conf"
  printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"

  # HOME and XDG_CONFIG_HOME point into the private folder for the server
  # alone, so that it writes its cookie there and not into the user's home.
  # Clients of the same user are let in without a cookie on the unix socket.
  mkdir -p "$_PULSE_DIR/home"
  if ! HOME="$_PULSE_DIR/home" XDG_CONFIG_HOME="$_PULSE_DIR/home/.config" \
      pulseaudio -n --daemonize=yes --system=no --exit-idle-time=-1 --disallow-exit \
        --log-target="file:$_PULSE_DIR/pa.log" \
        -L module-native-protocol-unix; then
    echo "pulse_start: pulseaudio did not start" >&2
    _pulse_log_tail
    pulse_stop
    return 1
  fi

  # The daemon has detached: wait for its PID file and for it to answer.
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
  _PULSE_PID=$(<"$_PULSE_DIR/pulse/pid")
  _PULSE_PID=${_PULSE_PID//[^0-9]/}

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
  pactl set-default-sink speakers || ok=0
  pactl load-module module-null-sink sink_name=feed_line \
      "sink_properties='device.description=\"Line-In feed\"'" >/dev/null || ok=0
  pactl load-module module-null-sink sink_name=feed_cd \
      "sink_properties='device.description=\"CD Audio feed\"'" >/dev/null || ok=0
  pactl load-module module-remap-source master=feed_line.monitor source_name=linein \
      "source_properties='device.description=Line-In'" >/dev/null || ok=0
  pactl load-module module-remap-source master=feed_cd.monitor source_name=cdaudio \
      "source_properties='device.description=\"CD Audio\"'" >/dev/null || ok=0
  # Loading order would make linein the default anyway; say so explicitly.
  pactl set-default-source linein || ok=0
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
  local source start elapsed
  for source in linein cdaudio; do
    deadline=$(( $(_pulse_now_ms) + 8000 ))
    while :; do
      start=$(_pulse_now_ms)
      timeout 5 parec -d "$source" --latency-msec=20 --raw 2>/dev/null \
        | head -c 4096 >/dev/null || true
      elapsed=$(( $(_pulse_now_ms) - start ))
      if (( elapsed < 400 )); then break; fi
      if (( $(_pulse_now_ms) > deadline )); then
        echo "pulse_start: warning: '$source' still takes ${elapsed} ms to deliver its first data" >&2
        break
      fi
    done
  done

  export SPOOLWRIGHT_TEST_PULSE=1
  export SPOOLWRIGHT_FEED_LINE=feed_line
  export SPOOLWRIGHT_FEED_CD=feed_cd
  return 0
}

# Stops what pulse_start started, by PID, and removes its folder. Safe to call
# more than once and after a failed start.
pulse_stop() {
  local pid
  for pid in "${_PULSE_KEEPER_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  _PULSE_KEEPER_PIDS=()

  if [[ -z "$_PULSE_PID" && -n "$_PULSE_DIR" && -s "$_PULSE_DIR/pulse/pid" ]]; then
    _PULSE_PID=$(<"$_PULSE_DIR/pulse/pid")
    _PULSE_PID=${_PULSE_PID//[^0-9]/}
  fi
  if [[ -n "$_PULSE_PID" ]]; then
    kill "$_PULSE_PID" 2>/dev/null || true
    # The daemon is not our child: poll until it is gone, and end it hard if
    # it has not left within 5 s.
    local i
    for (( i = 0; i < 50; i++ )); do
      _pulse_alive "$_PULSE_PID" || break
      sleep 0.1
    done
    if _pulse_alive "$_PULSE_PID"; then
      echo "pulse_stop: the private server (PID $_PULSE_PID) did not stop; killing it" >&2
      kill -KILL "$_PULSE_PID" 2>/dev/null || true
    fi
    _PULSE_PID=""
  fi

  if [[ -n "$_PULSE_DIR" ]]; then
    rm -rf -- "$_PULSE_DIR"
    _PULSE_DIR=""
  fi
  return 0
}
