# Read-group IDs are the first eight hex digits of MD5(movie + "//" + type).
for pair in "movie1 SUBREAD" "m54 CCS" "x ''"; do
    eval "set -- $pair"
    expected=$(printf '%s//%s' "$1" "$2" | md5sum | cut -c1-8)
    [ "$("$PROBE" rgid "$1" "$2")" = "$expected" ]
done
[ "$("$PROBE" md5 abc)" = "$(printf abc | md5sum | cut -d' ' -f1)" ]
[ "$("$PROBE" md5 '')" = d41d8cd98f00b204e9800998ecf8427e ]
[ "$("$PROBE" version 3.0)" = 3.0.0 ]
if "$PROBE" version 3..1 2>err; then exit 1; fi
grep -qx 'invalid version number (3..1): failed to parse' err
