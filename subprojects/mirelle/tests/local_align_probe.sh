# tarsel-probe local-align prints the hit's score, spans and CIGAR.
s=ACGTACGTTGCAACGTACGTTGCAACGTACGTTGCAACGT
out=$("$PROBE" local-align "$s" "$s")
[ "$out" = $'score 80\ntarget 0 39\nquery 0 39\ncigar 40=' ]

# Short queries keep standard error quiet; an empty query gives the empty hit.
out=$("$PROBE" local-align ACGTACGT CGT 2>err)
[ "$(head -1 <<<"$out")" = "score 6" ]
[ ! -s err ]
out=$("$PROBE" local-align ACGT "")
[ "$out" = $'score 0\ntarget 0 0\nquery 0 0\ncigar ' ]
