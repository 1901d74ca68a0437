// The sample feed server: serves a generated catalogue on the loopback interface, or
// writes it to a folder with --dump.
#include "tools/feedserver/lib/CatalogueDump.h"
#include "tools/feedserver/lib/FeedServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: feedserver [--port P] [--seed S] [--comics N] [--root DIR] [--dump DIR]\n"
                 "                  [--config KEY=VALUE]...\n"
                 "  --port P     port on 127.0.0.1 (0 or absent: any free port)\n"
                 "  --seed S     catalogue seed (default 1)\n"
                 "  --comics N   comics per website, 1 to 200000 (default 40)\n"
                 "  --root DIR   serve files below DIR in place of generated ones at the same path\n"
                 "  --dump DIR   write the catalogue to DIR and exit (links use --port, default 8080)\n"
                 "  --config KEY=VALUE  a top-level value of the configuration documents (repeatable)\n");
}

// Accepts only a whole base-10 number within lo..hi; empty text, trailing characters such as "80x"
// or an out-of-range value return false and leave out unchanged.
bool parseNumber(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!end || *end || end == text || v < lo || v > hi) return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    feedserver::FeedServerOptions options;
    long long port = 0, seed = 1, comics = 40;
    std::string dumpDir;
    // Every option takes the next argument as its value, skipped by the ++i below; an option given
    // last has a null value and fails.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (arg == "--port")
            ok = ok && parseNumber(value, 0, 65535, port);
        else if (arg == "--seed")
            ok = ok && parseNumber(value, 0, INT64_MAX, seed);
        else if (arg == "--comics")
            ok = ok && parseNumber(value, 1, 200000, comics);
        else if (arg == "--root")
            options.root = value ? value : "";
        else if (arg == "--dump")
            dumpDir = value ? value : "";
        else if (arg == "--config") {
            // Splits at the first '=', so the value may contain '='; the key must be non-empty,
            // and a repeated key keeps its last value.
            const std::string pair = value ? value : "";
            const size_t eq = pair.find('=');
            ok = ok && eq != std::string::npos && eq > 0;
            if (ok) options.catalogue.configOverrides[pair.substr(0, eq)] = pair.substr(eq + 1);
        } else
            ok = false;
        // An unknown option, missing value or bad number prints the usage and exits with status 2
        // before anything is built.
        if (!ok) {
            usage();
            return 2;
        }
        ++i;
    }
    options.catalogue.seed = static_cast<uint64_t>(seed);
    options.catalogue.comicsPerWebsite = static_cast<int>(comics);

    if (!dumpDir.empty()) {
        // No port is bound in this mode, so the links name 8080 unless --port gives a non-zero
        // port.
        options.catalogue.baseUrl = "http://127.0.0.1:" + std::to_string(port ? port : 8080);
        feedserver::Catalogue catalogue(options.catalogue);
        if (auto error = feedserver::dumpCatalogue(catalogue, dumpDir)) {
            std::fprintf(stderr, "feedserver: %s\n", error->c_str());
            return 1;
        }
        // Prints the base URL the dumped links use; a dump error exits with status 1 instead.
        std::printf("%s\n", catalogue.baseUrl().c_str());
        return 0;
    }

    // Block the stop signals before any server thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created later inherit this mask, so it must be set before start() launches the
    // server's thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    feedserver::FeedServer server(options);
    if (!server.start(static_cast<int>(port))) {
        std::fprintf(stderr, "feedserver: cannot listen on 127.0.0.1:%lld\n", port);
        return 1;
    }
    // Prints the bound URL, with the real port when 0 asked for any, and flushes because stdout to
    // a pipe is fully buffered and a reader would wait.
    std::printf("%s\n", server.baseUrl().c_str());
    std::fflush(stdout);
    int signal = 0;
    // Sleeps until SIGINT or SIGTERM arrives, then stops the server and exits 0.
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
