// Generates a seeded test tree for the duplicate-finder benchmark: the same preset and seed always give
// the same names, sizes and bytes. See bench/README.md for the presets.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string preset = "small";
    std::string out;
    uint64_t seed = 1;
    uint64_t files = 0;       // 0: the preset's
    double dupShare = -1;     // share of files that copy an earlier file; <0: the preset's
    int depth = -1;           // folder levels below the root; <0: the preset's
    int perFolder = 0;        // files per folder; 0: the preset's
};

enum class Sizes { Small, Large, SameSize, Sorted, Library, Photos };

struct Preset {
    Sizes sizes;
    uint64_t files;
    double dupShare;
    int depth;
    int perFolder;
};

const std::map<std::string, Preset> kPresets = {
    // 200,000 files of 1 byte to 16 KiB (log-uniform, about 1.7 KB on average, ~0.34 GB).
    {"small", {Sizes::Small, 200000, 0.30, 3, 200}},
    // 2,000 files: 98 % of 1 to 2 MiB, 2 % of 2 to 20 MiB (about 3.5 GB).
    {"large", {Sizes::Large, 2000, 0.30, 2, 50}},
    // 10,000 files in 100 sizes of 8 to 256 KiB; files of one size share every block but the last.
    {"samesize", {Sizes::SameSize, 10000, 0.20, 2, 100}},
    // 50,000 files whose sizes rise in walk order (sorted names, depth first): 1 + i/2 bytes (~0.6 GB).
    {"sorted", {Sizes::Sorted, 50000, 0.25, 2, 250}},
    // A media library: 5,000 files, sizes log-normal around 150 KB with a tail to 40 MB (about 1.2 GB),
    // in year/month/event folders; a quarter are copies, and 5 % are near-twins of an earlier file
    // (same size, same bytes but the last).
    {"library", {Sizes::Library, 5000, 0.25, 3, 40}},
    // A photo library: 3,000 originals of the library's sizes in year/month/event folders, 5 % of them
    // near-twins of an earlier one; a quarter of the originals are copied once or twice into later
    // events, as imports and exports copy them (the files count and the share are of the originals).
    {"photos", {Sizes::Photos, 3000, 0.25, 3, 40}},
};
constexpr double kNearTwinShare = 0.05;

void usage()
{
    std::fprintf(stderr,
                 "usage: sorvane_treegen --out DIR [--preset small|large|samesize|sorted|library|photos] [--seed N]\n"
                 "                       [--files N] [--dup-share F] [--depth N] [--per-folder N]\n");
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
            return false;
        if (!hasValue)
            return false;
        const std::string value = argv[++i];
        if (arg == "--preset")
            options.preset = value;
        else if (arg == "--out")
            options.out = value;
        else if (arg == "--seed")
            options.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--files")
            options.files = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--dup-share")
            options.dupShare = std::strtod(value.c_str(), nullptr);
        else if (arg == "--depth")
            options.depth = std::atoi(value.c_str());
        else if (arg == "--per-folder")
            options.perFolder = std::atoi(value.c_str());
        else
            return false;
    }
    return !options.out.empty() && kPresets.count(options.preset);
}

// Fills bytes from a 64-bit seed (xorshift), fast enough for gigabytes.
void fill(std::vector<unsigned char>& buffer, size_t from, size_t count, uint64_t seed)
{
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    size_t i = from;
    const size_t end = from + count;
    while (i < end) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const size_t n = std::min<size_t>(8, end - i);
        std::memcpy(buffer.data() + i, &x, n);
        i += n;
    }
}

struct FileSpec {
    uint64_t size = 0;
    uint64_t contentSeed = 0;  // equal seeds and sizes: equal bytes
    uint64_t tailSeed = 0;     // samesize: the last block's own seed
    bool lastByteFlipped = false;  // library: a near-twin, its last byte changed
};

bool writeFile(const std::string& path, const FileSpec& spec, std::vector<unsigned char>& buffer)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    constexpr size_t kChunk = 1 << 20;
    bool ok = true;
    for (uint64_t at = 0; at < spec.size && ok; at += kChunk) {
        const size_t n = size_t(std::min<uint64_t>(kChunk, spec.size - at));
        buffer.resize(kChunk);
        fill(buffer, 0, n, spec.contentSeed * 1000003 + at / kChunk);
        if (spec.tailSeed != 0 && at + n == spec.size) {
            const size_t tail = std::min<size_t>(n, spec.size % 4096 ? spec.size % 4096 : 4096);
            fill(buffer, n - tail, tail, spec.tailSeed);
        }
        if (spec.lastByteFlipped && at + n == spec.size)
            buffer[n - 1] ^= 0x01;
        size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd, buffer.data() + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += size_t(w);
        }
    }
    return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    const Preset& preset = kPresets.at(options.preset);
    const uint64_t files = options.files ? options.files : preset.files;
    const double dupShare = options.dupShare >= 0 ? options.dupShare : preset.dupShare;
    const int depth = options.depth >= 0 ? options.depth : preset.depth;
    const int perFolder = options.perFolder > 0 ? options.perFolder : preset.perFolder;

    std::mt19937_64 random(options.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const bool library = preset.sizes == Sizes::Library || preset.sizes == Sizes::Photos;
    std::vector<FileSpec> specs(files);
    std::vector<uint64_t> originals;  // indices of files that are not copies
    uint64_t copies = 0;
    for (uint64_t i = 0; i < files; ++i) {
        FileSpec& spec = specs[i];
        const bool copy = preset.sizes != Sizes::Photos && !originals.empty() && unit(random) < dupShare;
        if (copy && preset.sizes != Sizes::Sorted) {
            spec = specs[originals[random() % originals.size()]];
            ++copies;
            continue;
        }
        if (library && !originals.empty() && unit(random) < kNearTwinShare) {
            spec = specs[originals[random() % originals.size()]];
            spec.lastByteFlipped = !spec.lastByteFlipped;
            originals.push_back(i);
            continue;
        }
        spec.contentSeed = random() | 1;
        switch (preset.sizes) {
        case Sizes::Small:
            spec.size = std::max<uint64_t>(1, uint64_t(std::exp(unit(random) * std::log(16384.0))));
            break;
        case Sizes::Large:
            spec.size = unit(random) < 0.98 ? (1ull << 20) + random() % (1ull << 20)
                                            : (2ull << 20) + random() % (18ull << 20);
            break;
        case Sizes::SameSize: {
            const uint64_t sizeClass = random() % 100;
            spec.size = 8192 + sizeClass * ((256 - 8) * 1024 / 99);
            spec.contentSeed = sizeClass + 1;  // one prefix per size ...
            spec.tailSeed = random() | 1;      // ... and a last block of its own
            break;
        }
        case Sizes::Library:
        case Sizes::Photos: {
            std::lognormal_distribution<double> sizes(std::log(150000.0), 1.0);
            spec.size = std::clamp<uint64_t>(uint64_t(sizes(random)), 1024, 40ull << 20);
            break;
        }
        case Sizes::Sorted:
            spec.size = 1 + i / 2;
            // The second file of a pair copies the first one when the dice say so.
            if (i % 2 == 1 && copy) {
                spec.contentSeed = specs[i - 1].contentSeed;
                ++copies;
            }
            break;
        }
        originals.push_back(i);
    }
    if (preset.sizes == Sizes::Photos) {
        const uint64_t originalCount = specs.size();
        for (uint64_t i = 0; i < originalCount; ++i) {
            if (unit(random) >= dupShare)
                continue;
            for (uint64_t n = 1 + random() % 2; n > 0; --n) {
                specs.push_back(specs[i]);
                ++copies;
            }
        }
        // The copies among the later events, in an order of their own.
        std::shuffle(specs.begin() + std::ptrdiff_t(originalCount), specs.end(), random);
    }
    const uint64_t allFiles = specs.size();

    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(options.out, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", options.out.c_str(), error.message().c_str());
        return 1;
    }
    // File i lives in the folder named by the digits of i / perFolder in base `fanout`, depth levels
    // deep, so that a walk in sorted order meets the files in index order.
    const uint64_t folders = (allFiles + uint64_t(perFolder) - 1) / uint64_t(perFolder);
    uint64_t fanout = 1;
    if (depth > 0)
        while (uint64_t(std::pow(double(fanout), depth)) < folders)
            ++fanout;
    std::vector<unsigned char> buffer;
    uint64_t totalBytes = 0;
    char name[64];
    for (uint64_t i = 0; i < allFiles; ++i) {
        uint64_t folder = i / uint64_t(perFolder);
        std::string path = options.out;
        std::vector<uint64_t> digits(size_t(std::max(depth, 0)));
        for (int level = depth - 1; level >= 0; --level) {
            digits[size_t(level)] = folder % fanout;
            folder /= fanout;
        }
        for (size_t level = 0; level < digits.size(); ++level) {
            const auto digit = static_cast<unsigned long long>(digits[level]);
            if (library && digits.size() == 3)
                std::snprintf(name, sizeof name, level == 0 ? "/%04llu" : level == 1 ? "/%02llu" : "/event-%03llu",
                              level == 0 ? 2000 + digit : level == 1 ? 1 + digit : digit);
            else
                std::snprintf(name, sizeof name, "/d%03llu", digit);
            path += name;
        }
        if (i % uint64_t(perFolder) == 0)
            fs::create_directories(path, error);
        std::snprintf(name, sizeof name, "/f%07llu.bin", static_cast<unsigned long long>(i));
        path += name;
        if (!writeFile(path, specs[i], buffer)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        totalBytes += specs[i].size;
    }
    std::printf("preset %s seed %llu: %llu files, %llu bytes, %llu copies, depth %d, %d per folder\n",
                options.preset.c_str(), static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(allFiles), static_cast<unsigned long long>(totalBytes),
                static_cast<unsigned long long>(copies), depth, perFolder);
    return 0;
}
