# tarsel-probe count agrees with samtools on a file of 2,000 records and on a
# header-only file.

{
  printf '@HD\tVN:1.6\tSO:unknown\n'
  printf '@RG\tID:0badcafe\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n'
  awk 'BEGIN { for (i = 0; i < 2000; ++i) printf "m1/%d/0_8\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGT\tIIIIIIII\tRG:Z:0badcafe\tzm:i:%d\n", i, i }'
} > many.sam
samtools view -b -o many.bam many.sam
[ "$("$PROBE" count many.bam)" = "$(samtools view -c many.bam)" ]
[ "$("$PROBE" count many.bam)" = 2000 ]

head -n 2 many.sam > empty.sam
samtools view -b -o empty.bam empty.sam
[ "$("$PROBE" count empty.bam)" = 0 ]
