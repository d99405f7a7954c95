// Runs a fuzz target's entry point once over every file of the folders or files it is given, in name
// order: the ordinary build replays the seed corpora this way, so the targets keep building with the
// code they drive and every input once found hostile keeps passing. A failing input aborts, naming it.
// As libFuzzer does, -timeout=SECONDS and -rss_limit_mb=MB end the run on an input that takes longer or
// makes the process's resident memory larger.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

long timeoutSeconds = 0;
long rssLimitMb = 0;
volatile sig_atomic_t ticksOfThisInput = 0;
constexpr long kTicksPerSecond = 10;

void say(const char* text)
{
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::char_traits<char>::length(text));
    (void)ignored;
}

// Runs ten times a second while an input is read; only calls that are safe in a signal handler.
void watch(int)
{
    ticksOfThisInput = ticksOfThisInput + 1;
    if (timeoutSeconds > 0 && ticksOfThisInput > timeoutSeconds * kTicksPerSecond) {
        say("fuzz replay: the input above took longer than -timeout\n");
        ::_exit(70);
    }
    rusage usage{};
    if (rssLimitMb > 0 && ::getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss / 1024 > rssLimitMb) {
        say("fuzz replay: the input above made the resident memory larger than -rss_limit_mb\n");
        ::_exit(71);
    }
}

bool readLimit(const std::string& argument, const std::string& name, long* into)
{
    if (argument.rfind(name, 0) != 0)
        return false;
    *into = std::stol(argument.substr(name.size()));
    return true;
}

void startWatching()
{
    if (timeoutSeconds <= 0 && rssLimitMb <= 0)
        return;
    struct sigaction action {};
    action.sa_handler = watch;
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    const itimerval every{{0, 1000000 / kTicksPerSecond}, {0, 1000000 / kTicksPerSecond}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (readLimit(argv[i], "-timeout=", &timeoutSeconds) || readLimit(argv[i], "-rss_limit_mb=", &rssLimitMb))
            continue;
        const std::filesystem::path given(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(given, error)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(given, error)) {
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
            }
        } else if (std::filesystem::is_regular_file(given, error)) {
            inputs.push_back(given);
        }
        if (error) {
            std::fprintf(stderr, "fuzz replay: cannot read %s: %s\n", argv[i], error.message().c_str());
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz replay: no input in the arguments\n");
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    startWatching();
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "fuzz replay: cannot open %s\n", path.c_str());
            return 2;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "fuzz replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        ticksOfThisInput = 0;
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("fuzz replay: %zu inputs passed\n", inputs.size());
    return 0;
}
