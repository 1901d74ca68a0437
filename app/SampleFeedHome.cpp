#include "app/SampleFeedHome.h"

#include <charconv>

#include "Classes/App/StaticParameters.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Value.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

std::string origin(int port) {
    // Appended piece by piece: GCC 12 takes a literal joined before a text for a copy out of bounds
    // (-Warray-bounds) where it inlines the join.
    std::string text("http://");
    text.append(SampleFeedHome::kHost).append(1, ':').append(std::to_string(port));
    return text;
}

std::optional<int> portNumber(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end == text.data() || port < 1 || port > 65535) return std::nullopt;
    return port;
}

// The port of a loopback link "http://127.0.0.1:PORT/...".
std::optional<int> loopbackPort(const std::string& link) {
    std::string prefix("http://");
    prefix.append(SampleFeedHome::kHost).append(1, ':');
    if (!link.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = std::string_view(link).substr(prefix.size());
    return portNumber(rest.substr(0, rest.find('/')));
}

} // namespace

std::filesystem::path SampleFeedHome::portFile(const std::filesystem::path& home) {
    return home / "Library" / "Preferences" / "sample-feed-server-port";
}

namespace {

std::optional<int> portInFile(const std::filesystem::path& file) {
    auto text = platform::readFile(file);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
        text->pop_back();
    return portNumber(*text);
}

} // namespace

std::optional<int> SampleFeedHome::homePort(const std::filesystem::path& home) {
    if (auto port = portInFile(portFile(home))) return port;
    auto record = platform::Preferences::standard().objectForKey(StaticParameters::kWebsiteInUseDicKey);
    if (const auto* website = record ? record->asDictionary() : nullptr) {
        for (const auto& [key, value] : *website) {
            const std::string* link = value.asString();
            if (auto port = link ? loopbackPort(*link) : std::nullopt) return port;
        }
    }
    return std::nullopt;
}

std::optional<SampleFeedHome::Started> SampleFeedHome::start(const std::filesystem::path& home,
                                                             int preferredPort) {
    Started started;
    const std::optional<int> kept = homePort(home);
    feedserver::FeedServerOptions options;
    options.host = kHost;
    if (kept) options.linkBase = origin(*kept);
    started.server = std::make_unique<feedserver::FeedServer>(options);
    const int first = kept.value_or(preferredPort);
    if (!started.server->start(first)) {
        if (!started.server->start(0)) return std::nullopt;
        if (kept) {
            started.movedFrom = kept;
        } else {
            started.preferredTaken = true;
        }
    }
    const int linkPort = kept.value_or(started.server->port());
    started.linkBase = origin(linkPort);
    if (!portInFile(portFile(home))) {
        // Kept where the preferences are; a home that cannot keep it still runs, with this run's port.
        auto folder = platform::createDirectories(portFile(home).parent_path());
        auto written =
            folder ? platform::writeFileAtomically(portFile(home), std::to_string(linkPort) + "\n") : folder;
        if (!written)
            platform::log("cannot keep the sample feed server's port in %s: %s",
                          portFile(home).string().c_str(), written.error.c_str());
    }
    return started;
}
