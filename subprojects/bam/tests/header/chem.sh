# Every row of the built-in chemistry table resolves; unknown triples fail
# with the three-line message; a bundle's chemistry.xml row wins.
unset ZERN_CHEMISTRY_BUNDLE_DIR
while read -r bk sk version chemistry; do
    [ "$("$PROBE" chem "$bk" "$sk" "$version.0")" = "$chemistry" ] || { echo "row $bk $sk $version" >&2; exit 1; }
    rows=$((${rows:-0} + 1))
done <<'ROWS'
201100001 202100001 2.1 K1-R1
201100001 202100001 2.3 K1-R1
201100001 202100002 2.1 K1-R1
201100001 202100002 2.3 K1-R1
201100002 202100001 2.1 K1-R1
201100002 202100001 2.3 K1-R1
201100002 202100002 2.1 K1-R1
201100002 202100002 2.3 K1-R1
201-100-003 202-100-003 3.0 M/K2-R2/beta
201-100-003 202-100-003 3.1 M/K2-R2/beta
201-100-003 202-100-004 3.1 M/K2-R2.1
201-100-003 202-100-004 3.2 M/K2-R2.1
201-100-003 202-100-004 3.3 M/K2-R2.1
201-100-003 202-100-005 3.1 M/K2-R2.2
201-100-003 202-100-005 3.2 M/K2-R2.2
201-100-003 202-100-005 3.3 M/K2-R2.2
201-100-003 202-100-005 4.0 M/K2-R2.2
201-100-003 202-100-005 4.1 M/K2-R2.2
201-100-003 202-100-006 3.2 M/K2-R2.3
201-100-003 202-100-006 3.3 M/K2-R2.3
201-100-003 202-100-006 4.0 M/K2-R2.3
201-100-003 202-100-006 4.1 M/K2-R2.3
201-100-004 202-100-007 4.0 M/K3-R3
201-100-004 202-100-007 4.1 M/K3-R3
201-100-004 202-100-008 4.1 M/K3-R3
201-100-004 202-100-007 5.0 M/K3-R3/5.0
201-100-004 202-100-008 5.0 M/K3-R3/5.0
201-100-004 202-100-009 5.0 M/K3-R3/5.0
201-100-004 202-100-010 5.0 M/K3-R3/5.0
201-100-005 202-100-007 5.0 M/K3-R3/5.0
201-100-005 202-100-008 5.0 M/K3-R3/5.0
201-100-005 202-100-009 5.0 M/K3-R3/5.0
201-100-005 202-100-010 5.0 M/K3-R3/5.0
201-100-006 202-100-011 5.0 M/K3-R3/5.0
201-100-006 202-100-012 5.0 M/K3-R3/5.0
201-100-007 202-100-011 5.0 M/K3-R3/5.0
201-100-007 202-100-012 5.0 M/K3-R3/5.0
ROWS
[ "$rows" -eq 37 ]

# An unknown triple: the three-line message, values aligned.
if "$PROBE" chem 201-100-003 202-100-003 2.2.1 > out 2> err; then exit 1; fi
cat > expected <<'MSG'
unsupported sequencing chemistry combination:
    binding kit:        201-100-003
    sequencing kit:     202-100-003
    basecaller version: 2.2.1

MSG
diff expected err
if "$PROBE" chem 201-100-003 202-100-003 5 2> err; then exit 1; fi
grep -qx 'basecaller version too short: 5' err

# A bundle row with the keys of a built-in row overrides it.
mkdir bundle
cat > bundle/chemistry.xml <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<MappingTable>
  <Mapping>
    <BindingKit>201-100-003</BindingKit>
    <SequencingKit>202-100-003</SequencingKit>
    <SoftwareVersion>3.1</SoftwareVersion>
    <SequencingChemistry>Bundle-Chemistry</SequencingChemistry>
  </Mapping>
  <Mapping>
    <SequencingChemistry>Only-In-Bundle</SequencingChemistry>
    <SoftwareVersion>9.0</SoftwareVersion>
    <SequencingKit>new-sk</SequencingKit>
    <BindingKit>new-bk</BindingKit>
  </Mapping>
</MappingTable>
XML
xmllint --noout bundle/chemistry.xml
[ "$(ZERN_CHEMISTRY_BUNDLE_DIR=$PWD/bundle "$PROBE" chem 201-100-003 202-100-003 3.1.0)" = Bundle-Chemistry ]
[ "$(ZERN_CHEMISTRY_BUNDLE_DIR=$PWD/bundle "$PROBE" chem new-bk new-sk 9.0.2)" = Only-In-Bundle ]
[ "$(ZERN_CHEMISTRY_BUNDLE_DIR=$PWD/bundle "$PROBE" chem 201-100-003 202-100-003 3.0)" = M/K2-R2/beta ]
[ "$(ZERN_CHEMISTRY_BUNDLE_DIR= "$PROBE" chem 201-100-003 202-100-003 3.1.0)" = M/K2-R2/beta ]

# A bundle directory without its mapping file fails every lookup.
mkdir empty-bundle
if ZERN_CHEMISTRY_BUNDLE_DIR=$PWD/empty-bundle "$PROBE" chem 201100001 202100001 2.1 2> err; then exit 1; fi
grep -qx "invalid $PWD/empty-bundle/chemistry.xml: ZERN_CHEMISTRY_BUNDLE_DIR defined but file not found" err
