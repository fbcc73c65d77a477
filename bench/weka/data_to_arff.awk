# Turns a Quillmap data file (one row per gene, one column per case) into a Weka ARFF file
# (one row per case, every gene a nominal attribute of the values it takes; a missing value
# becomes "?"). Interventions are not marked in ARFF: a value ending in "*" keeps its value.
#   awk -f data_to_arff.awk DATA.txt > DATA.arff
BEGIN { FS = "\t" }
NF == 0 { next }
!header { header = 1; cases = NF - 1; next }
{
    genes++
    name[genes] = $1
    seen = 0
    for (c = 2; c <= NF; c++) {
        v = $c
        sub(/\*$/, "", v)
        value[genes, c - 1] = v
        if (v != "" && !((genes, v) in known)) {
            known[genes, v] = 1
            levels[genes, ++seen] = v
        }
    }
    levelCount[genes] = seen
}
END {
    print "@relation quillmap"
    for (g = 1; g <= genes; g++) {
        line = "@attribute " name[g] " {"
        for (l = 1; l <= levelCount[g]; l++) {
            line = line (l > 1 ? "," : "") levels[g, l]
        }
        print line "}"
    }
    print "@data"
    for (c = 1; c <= cases; c++) {
        line = ""
        for (g = 1; g <= genes; g++) {
            v = value[g, c]
            line = line (g > 1 ? "," : "") (v == "" ? "?" : v)
        }
        print line
    }
}
