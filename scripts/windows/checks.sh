# shellcheck shell=bash
# The one way the Windows test scripts report their checks: "ok: ..." or "FAILED: ..." per check,
# every check run even after one failed, and the script's exit status from all of them.
# Sourced: . "$here/checks.sh"

failures=0

check() { # <description> <command...>
  local description=$1
  shift
  if "$@"; then
    echo "  ok: $description"
  else
    echo "  FAILED: $description" >&2
    failures=$((failures + 1))
  fi
}

finish_checks() { # <script name>
  if ((failures > 0)); then
    echo "$1: $failures check(s) failed" >&2
    exit 1
  fi
  echo "$1: passed"
}
