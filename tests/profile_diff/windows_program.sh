# Sourced by the differential run scripts: ends the script when the Windows case program is not
# given (exit 77, skipped) or not built (exit 1).
# Usage: require_windows_program PROGRAM
require_windows_program() {
  if [ -z "$1" ]; then
    echo "SKIPPED: no Windows build given; configure this tree with -DVEXLO_WIN64_BUILD=<win64 build folder>"
    exit 77
  fi
  if [ ! -f "$1" ]; then
    echo "FAILED: $1 does not exist; build the win64 tree first"
    exit 1
  fi
}
