#!/usr/bin/env bash
# Installs what is missing, builds everything twice and runs every test in
# both builds: with AddressSanitizer and UBSan (unoptimised), then as users
# run it (Release). Undefined behaviour that the sanitizers' build hides (a
# freed object they keep aside, code that only the optimiser reorders)
# shows in the second run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON >/dev/null
cmake --build build/test -j"$(nproc)"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"
status=0
(cd build/test && ctest --output-on-failure -j"$(nproc)" --timeout 900) || status=1
(cd build/release && ctest --output-on-failure -j"$(nproc)" --timeout 900) || status=1
exit "$status"
