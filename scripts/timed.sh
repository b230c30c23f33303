# Sourced by the test scripts: `timed <what> <command...>` runs the command and then says how long
# it took, so that a CI log shows where its time goes (compiling, tests, Wine).
timed() {
  local what=$1 started=$SECONDS
  shift
  "$@"
  echo "== timing: $what took $((SECONDS - started)) s"
}
