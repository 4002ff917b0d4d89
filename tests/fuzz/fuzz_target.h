#pragma once
// What every fuzz target defines. The same target builds two ways: with clang's libFuzzer
// (coverage-guided, sanitizer build) and with fuzz_replay_main.cpp, which feeds it the seed
// corpus and a fixed number of deterministic mutations so that any compiler can run it as a test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

/** Well-formed inputs the mutations start from. */
std::vector<std::string> fuzz_seed_corpus();
