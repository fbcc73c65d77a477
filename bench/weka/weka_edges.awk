# The edges of the network that Weka's BayesNet prints ("Network structure (nodes followed by
# parents)", one "NODE(states): PARENT PARENT ..." line per node) as "PARENT<TAB>NODE" lines.
#   awk -f weka_edges.awk WEKA_OUTPUT.txt > EDGES.tsv
/^Network structure/ { inside = 1; next }
inside && /^LogScore/ { exit }
inside && /\(/ {
    split($0, halves, ":")
    node = halves[1]
    sub(/\(.*$/, "", node)
    n = split(halves[2], parents, " ")
    for (i = 1; i <= n; i++) {
        print parents[i] "\t" node
    }
}
