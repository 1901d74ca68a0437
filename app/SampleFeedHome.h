#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace feedserver {
class FeedServer;
}

// The built-in sample feed server of one home.
//
// Everything a run stores names the feed server's address: the configuration's website records, the
// index rows, the cached feeds, the library's links. So every run on a home names the address of that
// home's first run, kept in the home: the server takes that port again when it is free, and otherwise
// listens on another one while its links keep naming the home's address, and the process's HTTP client
// carries connections for that address to where the server listens. Nothing stored is rewritten.
class SampleFeedHome final {
public:
    SampleFeedHome() = delete;

    struct Started {
        std::unique_ptr<feedserver::FeedServer> server;
        std::string linkBase;         // "http://127.0.0.1:PORT", the address the links name
        std::optional<int> movedFrom; // the home's port, when another program holds it
        bool preferredTaken = false;  // a home's first run found the preferred port taken
    };

    // Starts the server for the home: on the home's port when it has one, else on `preferredPort`, else
    // on any free port; a home without a port keeps the one taken. nullopt when nothing could be bound.
    static std::optional<Started> start(const std::filesystem::path& home, int preferredPort);

    // The port the home's links name: the one kept in the home, else the one named by the website record
    // an earlier run stored in the preferences (homes made before the port was kept).
    static std::optional<int> homePort(const std::filesystem::path& home);
    static std::filesystem::path portFile(const std::filesystem::path& home);

    static constexpr const char* kHost = "127.0.0.1";
};
