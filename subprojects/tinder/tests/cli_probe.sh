# The toolkit's run entry seen from outside, through `tarsel-probe cli`.
ulimit -c 0

run() {  # run ARGS...: sets rc, out, err
    set +e
    timeout 20 "$PROBE" cli "$@" >out 2>err
    rc=$?
    set -e
    out=$(cat out)
    err=$(cat err)
}

fail() { echo "FAIL: $*" >&2; echo "--- stdout"; cat out; echo "--- stderr"; cat err; exit 1; }

# Version alone; help wins over version.
run --version
[ "$rc" = 0 ] && [ "$out" = "cli-demo 1.2.3" ] && [ -z "$err" ] || fail "--version"
run --help --version
[ "$rc" = 0 ] || fail "--help --version status"
[ "$(head -n 1 out)" = "Usage: cli-demo [options] GUIDE INPUT" ] || fail "usage line"
grep -q '^  --help,-h  *Output this help\.$' out || fail "help entry"
grep -q '^  --numThreads,-n  *Number of threads; 0 means all\. \[0\]$' out || fail "numThreads entry"
grep -q '"INFO"' out || fail "log level default"
! grep -q "1.2.3" out || fail "version printed with help"

# Errors before the run body: message on standard error, status 1, no abort.
while IFS='|' read -r args expected; do
    # shellcheck disable=SC2086
    run $args
    [ "$rc" = 1 ] || fail "$args: status $rc"
    [ "$err" = "$(printf '%b' "$expected")" ] || fail "$args: stderr"
    [ -z "$out" ] || fail "$args: stdout"
done <<'CASES'
--numThreads|CLI::Parser - missing value after --numThreads
--mode medium g i|Quorin::CLI::Results - encountered unsupported value: "medium" for mode\n  Valid choices are: ["fast","slow"]
--numThreads x g i|Quorin::CLI::Results - invalid number for option num_threads: "x"
-n12abc g i|Quorin::CLI::Results - invalid number for option num_threads: "12abc"
--maxReads=1k g i|Quorin::CLI::Results - invalid number for option max_reads: "1k"
--minAcc= g i|Quorin::CLI::Results - invalid number for option min_acc: ""
--bogus g i|CLI::Interface - unknown option name: bogus
--verbose=1 g i|CLI::Parser - unexpected value after --verbose
--logLevel=LOUD g i|invalid log level
CASES

# Values reach the run body with the option's type.
run -n4 --minAcc 0.5 -- g -i
[ "$rc" = 0 ] || fail "valid run"
[ "$out" = $'positional: g -i\nnum_threads: 4\nrtc: 0 -' ] || fail "valid run output"
run --numThreads=-3 g i
echo "$out" | grep -qx 'num_threads: -3' || fail "negative value"

# Tool contract: indented by 4, no final line feed.
run --emit-tool-contract g i
[ "$rc" = 0 ] || fail "tool contract status"
[ "$(tail -c 1 out)" = "}" ] || fail "tool contract ends in a line feed"
grep -q '^    "schema_version": "2.0.0",$' out || fail "indentation"
"$PYTHON" - out <<'PY' || fail "tool contract content"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["schema_version"] == "2.0.0"
assert doc["driver"] == {"env": {}, "exe": "cli-demo --resolved-tool-contract", "serialization": "json"}
tc = doc["tool_contract"]
assert tc["nproc"] == "$max_nproc" and tc["name"] == "cli-demo"
assert tc["tool_contract_id"] == doc["tool_contract_id"] == "demo.tasks.cli_demo"
assert doc["version"] == "1.2.3"
ids = [o["id"] for o in tc["schema_options"]]
assert ids == ["qrdemo.task_options.mode", "qrdemo.task_options.num_threads"], ids
mode = tc["schema_options"][0]
assert mode["optionTypeId"] == "choice_string" and mode["choices"] == ["fast", "slow"]
assert "choices" not in tc["schema_options"][1]
PY

# A resolved tool contract replaces the command line.
cat > rtc.json <<'JSON'
{"resolved_tool_contract": {"options": {"x.task_options.num_threads": 8}, "nproc": 8,
  "log_level": "INFO", "input_files": ["g.fa", "in.xml"]}}
JSON
run --resolved-tool-contract rtc.json
[ "$rc" = 0 ] || fail "rtc status"
[ "$out" = $'positional: g.fa in.xml\nnum_threads: 8\nrtc: 1 8' ] || fail "rtc output"
echo "$err" | grep -Eqx '>\|> [0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} -\|- INFO {7}-\|- DemoRunBody -\|- 0x[0-9a-f]+\|\| -\|- Done' \
    || fail "rtc log line"

# A contract file that does not open leaves the command line in force.
run --resolved-tool-contract missing.json g i
[ "$rc" = 0 ] && [ "$(head -n 1 out)" = "positional: g i" ] || fail "missing rtc"

# A contract with a malformed option id is an error, not a crash.
echo '{"resolved_tool_contract": {"options": {"num_threads": 8}, "nproc": 1, "log_level": "INFO"}}' > bad.json
run --resolved-tool-contract bad.json
[ "$rc" = 1 ] && [ "$err" = "Quorin::CLI - unexpected option ID format: num_threads" ] || fail "bad rtc"

# After the run body hooks the handlers, an escaping error is logged at
# FATAL and the process ends by SIGABRT, without hanging.
run g throw
[ "$rc" = 134 ] || fail "throw: status $rc"
tail -n 2 err | head -n 1 | grep -Eq -- '-\|- FATAL      -\|- operator\(\) -\|- 0x[0-9a-f]+\|\| -\|- caught exception: "boom"$' \
    || fail "caught exception line"
tail -n 1 err | grep -Eq -- '-\|- FATAL      -\|- .* -\|- caught SIGABRT$' || fail "SIGABRT line"
grep -q 'Done$' err || fail "lines before the error"
