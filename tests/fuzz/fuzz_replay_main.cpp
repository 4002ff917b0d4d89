// Runs a fuzz target without libFuzzer: every seed, then N mutated inputs drawn from a fixed
// seed (the same inputs on every run).
//   <target>                 seeds plus 5000 mutations
//   <target> N               seeds plus N mutations
//   <target> --write-corpus DIR   writes the seeds as files for libFuzzer and exits
#include "fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

std::string mutate(const std::vector<std::string>& seeds, std::mt19937& rng)
{
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e)
    {
        switch (rng() % 7)
        {
            case 0: // flip a byte
                if (!s.empty()) s[rng() % s.size()] = char(rng());
                break;
            case 1: // cut short
                if (!s.empty()) s.resize(rng() % s.size());
                break;
            case 2: // overwrite an aligned int32 with an extreme value
                if (s.size() >= 4)
                {
                    static const uint32_t extremes[] = { 0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                                         64u, 65u, 4016u, 4097u, 0x10000u };
                    const size_t pos = (rng() % (s.size() / 4)) * 4;
                    const uint32_t v = extremes[rng() % (sizeof(extremes) / sizeof(extremes[0]))];
                    const unsigned char b[4] = { (unsigned char)(v >> 24), (unsigned char)(v >> 16),
                                                 (unsigned char)(v >> 8), (unsigned char)v };
                    std::memcpy(&s[pos], b, 4);
                }
                break;
            case 3: // insert random bytes
            {
                const size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
                std::string extra(1 + rng() % 8, '\0');
                for (auto& c : extra) c = char(rng());
                s.insert(pos, extra);
                break;
            }
            case 4: // splice with another seed
            {
                const std::string& other = seeds[rng() % seeds.size()];
                const size_t cut = s.empty() ? 0 : rng() % s.size();
                const size_t from = other.empty() ? 0 : rng() % other.size();
                s = s.substr(0, cut) + other.substr(from);
                break;
            }
            case 5: // change one bit
                if (!s.empty()) s[rng() % s.size()] ^= char(1u << (rng() % 8));
                break;
            default: // duplicate a run
                if (s.size() >= 4)
                {
                    const size_t pos = rng() % (s.size() - 3);
                    s.insert(pos, s.substr(pos, 4));
                }
                break;
        }
    }
    return s;
}

// mkdir -p: the corpus folder's parents may not exist yet.
void make_dirs(const std::string& path)
{
    for (size_t pos = 1; pos != std::string::npos; )
    {
        pos = path.find('/', pos + 1);
        mkdir(path.substr(0, pos).c_str(), 0755);
    }
}

void run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

} // namespace

int main(int argc, char** argv)
{
    const auto seeds = fuzz_seed_corpus();
    if (argc >= 3 && std::strcmp(argv[1], "--write-corpus") == 0)
    {
        make_dirs(argv[2]);
        int n = 0;
        for (const auto& s : seeds)
        {
            std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(n++), std::ios::binary);
            out.write(s.data(), std::streamsize(s.size()));
        }
        return 0;
    }

    long mutations = 5000;
    if (argc >= 2)
    {
        char* end = nullptr;
        mutations = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || mutations < 0)
        {
            std::fprintf(stderr, "usage: %s [MUTATIONS] | --write-corpus DIR\n", argv[0]);
            return 2;
        }
    }
    if (seeds.empty())
    {
        std::fprintf(stderr, "no seeds\n");
        return 1;
    }

    for (const auto& s : seeds)
        run(s);
    std::mt19937 rng(20261221);
    for (long i = 0; i < mutations; ++i)
        run(mutate(seeds, rng));
    std::printf("%zu seeds and %ld mutated inputs: no crash\n", seeds.size(), mutations);
    return 0;
}
