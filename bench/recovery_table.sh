#!/usr/bin/env bash
# Structure recovery on planted networks of realistic density: a Quillmap learning run (its
# best prior-5 network, and its averaged prior-5 network at confidence 0.5, 0.6 and 0.8) next to
# Weka's HillClimber (BAYES score, from the empty network, with reversals, no parent limit) on
# the same data, and the best prior-5 network of a learning run with --orient-first (prior-5
# climbs that climb under prior 0 first). Each structure gets its structural Hamming distance
# to the planted network, the precision and recall of its skeleton and its prior-5 score by
# Quillmap's own scorer.
# Weka is a peer to compare against, used only when /usr/share/java/weka.jar is installed
# (Debian package weka); its rows are left out otherwise.
# A Weka run that has not ended after WEKA_SECONDS (default 600) is stopped and reported.
#   bench/recovery_table.sh [BUILD_DIR] [OUT_DIR] [LEARN_SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
out=${2:-$build/recovery}
seconds=${3:-30}
wekaSeconds=${WEKA_SECONDS:-600}
quillmap=$build/src/cli/quillmap
plant=$build/bench/bench_plant_data
recovery=$build/bench/bench_structure_recovery
weka=/usr/share/java/weka.jar
mkdir -p "$out"

# NAME GENES CASES SEED [STATE_RANGE]
table() {
    local name=$1 genes=$2 cases=$3 seed=$4 states=${5:-}
    local base=$out/$name
    "$plant" "$genes" "$cases" 0 "$seed" "$base" $states >/dev/null
    rm -rf "$base-learn" "$base-best"
    "$quillmap" learn --network "${base}_nodes.bn" --data "$base.txt" --out "$base-learn" \
        --time-limit "${seconds}s" --seed 1 --yes >"$base-learn.tsv" 2>/dev/null
    "$quillmap" average -o "$base.matrix" --yes "$base-learn/~prior=5" >/dev/null
    "$quillmap" top "$base.matrix" --save-best "$base-best" --range 0 >/dev/null
    local rows=("planted=${base}_truth.bn" "Quillmap best=$base-best/~best1.bn")
    for threshold in 0.5 0.6 0.8; do
        "$quillmap" edges "$base.matrix" --threshold "$threshold" >"$base-averaged-$threshold.tsv"
        rows+=("Quillmap averaged, confidence >= $threshold=$base-averaged-$threshold.tsv")
    done
    rm -rf "$base-oriented" "$base-oriented-best"
    "$quillmap" learn --network "${base}_nodes.bn" --data "$base.txt" --out "$base-oriented" \
        --orient-first --time-limit "${seconds}s" --seed 1 --yes >"$base-oriented.tsv" 2>/dev/null
    "$quillmap" average -o "$base-oriented.matrix" --yes "$base-oriented/~prior=5" >/dev/null
    "$quillmap" top "$base-oriented.matrix" --save-best "$base-oriented-best" --range 0 >/dev/null
    rows+=("Quillmap best, --orient-first=$base-oriented-best/~best1.bn")
    local wekaNote="Weka not installed"
    if [ -r "$weka" ]; then
        awk -f "$here/weka/data_to_arff.awk" "$base.txt" >"$base.arff"
        local started=$SECONDS
        if timeout "$wekaSeconds" java -Xmx4g -cp "$weka" weka.classifiers.bayes.BayesNet \
            -t "$base.arff" -no-cv -D -Q weka.classifiers.bayes.net.search.local.HillClimber -- \
            -N -R -P 100000 -S BAYES -E weka.classifiers.bayes.net.estimate.SimpleEstimator -- \
            -A 0.5 >"$base-weka.txt"; then
            wekaNote="Weka HillClimber $((SECONDS - started)) s"
            awk -f "$here/weka/weka_edges.awk" "$base-weka.txt" >"$base-weka.tsv"
            rows+=("Weka HillClimber=$base-weka.tsv")
        else
            wekaNote="Weka HillClimber stopped unfinished after $wekaSeconds s"
        fi
    fi
    echo "### $name: $genes genes x $cases cases${states:+, $states states}; learn ${seconds} s; $wekaNote"
    echo
    "$recovery" "${base}_nodes.bn" "$base.txt" "${base}_truth.bn" 5 "${rows[@]}"
    echo
}

table planted-100x5000 100 5000 2024
table planted-300x200 300 200 2025
table planted-37-mixed 37 5000 2026 2-4
