# The probe dispatches subcommands and reports unknown ones.
out=$("$PROBE" echo a "b c")
[ "$out" = $'a\nb c' ]
if "$PROBE" no-such-command 2>err; then exit 1; fi
grep -q "unknown command 'no-such-command'" err
