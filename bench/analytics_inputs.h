#pragma once
// Deterministic argument texts for the analytics benchmarks, shaped like real use:
// a portfolio of many holdings, and ten years of daily snapshots with index closes.

#include <string>

namespace tarnvelle::bench {

// {"holdings":[...]} with `count` holdings over a few markets, sectors and brokerages.
std::string analyze_holdings_arguments(int count);

// {"snapshots":[...],"benchmark":[...],"from":...} with one snapshot per weekday
// (`days` of them, `holdings` positions and 5 cash balances each) and one close per weekday.
std::string performance_history_arguments(int days, int holdings);

}  // namespace tarnvelle::bench
