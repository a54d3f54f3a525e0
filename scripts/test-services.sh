#!/usr/bin/env bash
# Starts (or stops) the outside services the test suite needs: the CUPS
# scheduler with a PDF printer (cups-pdf) that the printing tests print on.
# Idempotent; runs as root (CI) or through sudo.
#
# The printer QGX_PDF writes each job to $QGX_PDF_DIR as <title>-job_<id>.pdf
# (the job's title as cups-pdf writes it into a file name).
# Its PDFs are rendered back with pdftocairo: with the default renderer
# cups-pdf turns the Chinese text of a cairo PDF into outlines that
# pdftotext cannot read.
set -euo pipefail

PRINTER=QGX_PDF
QGX_PDF_DIR=/var/spool/cups-pdf/qgx

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

# The pid of a cupsd this script started directly, so that stop ends that
# one and no scheduler that someone else started.
STARTED_PID_FILE=/run/qgx-test-services-cupsd.pid

scheduler_running() { lpstat -r 2>/dev/null | grep -q "is running"; }

# The pid in cupsd's own pid file, once the scheduler has written it.
cupsd_pid() { cat /run/cups/cupsd.pid 2>/dev/null || true; }

start_cups() {
  if ! scheduler_running; then
    # Without an init system (containers, CI) the scheduler runs directly.
    if command -v systemctl >/dev/null && [[ -d /run/systemd/system ]]; then
      "${sudo_cmd[@]}" systemctl start cups
    else
      "${sudo_cmd[@]}" mkdir -p /run/cups
      "${sudo_cmd[@]}" rm -f "$STARTED_PID_FILE"
      "${sudo_cmd[@]}" /usr/sbin/cupsd
      started_directly=1
    fi
    for _ in $(seq 1 100); do
      scheduler_running && break
      sleep 0.1
    done
    scheduler_running || { echo "test-services: cupsd did not start" >&2; exit 1; }
    if [[ -n ${started_directly:-} ]]; then
      local pid
      pid=$(cupsd_pid)
      [[ -n $pid ]] && echo "$pid" | "${sudo_cmd[@]}" tee "$STARTED_PID_FILE" >/dev/null
    fi
  fi
  "${sudo_cmd[@]}" mkdir -p "$QGX_PDF_DIR"
  "${sudo_cmd[@]}" chmod 0777 "$QGX_PDF_DIR"
  # The queue's own cups-pdf settings: one folder for every job, whoever
  # sends it, and the job id after the title in each file name.
  local conf=/etc/cups/cups-pdf-$PRINTER.conf
  local wanted
  wanted=$(printf 'Out %s\nAnonDirName %s\nLabel 1\nTitlePref 1\nUserUMask 0000\nAnonUMask 0000\n' \
    "$QGX_PDF_DIR" "$QGX_PDF_DIR")
  if [[ ! -f $conf || "$(cat "$conf")" != "$wanted" ]]; then
    printf '%s\n' "$wanted" | "${sudo_cmd[@]}" tee "$conf" >/dev/null
  fi
  if ! lpstat -p "$PRINTER" >/dev/null 2>&1; then
    local ppd
    ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF_opt\.ppd/ {print $1; exit}')
    [[ -n $ppd ]] || ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ {print $1; exit}')
    "${sudo_cmd[@]}" lpadmin -p "$PRINTER" -E -v "cups-pdf:/$PRINTER" -m "$ppd" \
      -o pdftops-renderer-default=pdftocairo -o printer-error-policy=abort-job
  fi
  "${sudo_cmd[@]}" cupsenable "$PRINTER"
  "${sudo_cmd[@]}" cupsaccept "$PRINTER"
}

# Stops the cupsd that start ran directly, while it is still that one (the
# same pid, a cupsd, the scheduler's own pid file naming it); a scheduler
# that systemd or anyone else started is left running.
stop_cups() {
  local pid
  pid=$(cat "$STARTED_PID_FILE" 2>/dev/null || true)
  if [[ -z $pid ]]; then
    echo "test-services: no cupsd started by this script to stop" >&2
    return 0
  fi
  if [[ $(cat "/proc/$pid/comm" 2>/dev/null || true) == cupsd && $(cupsd_pid) == "$pid" ]]; then
    "${sudo_cmd[@]}" kill "$pid" || true
  else
    echo "test-services: the cupsd started here ($pid) is gone; nothing stopped" >&2
  fi
  "${sudo_cmd[@]}" rm -f "$STARTED_PID_FILE"
}

case "${1:-start}" in
  start) start_cups ;;
  stop) stop_cups ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
