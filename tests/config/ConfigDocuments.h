#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Inflate.h"

namespace configtest {

// A small configuration: English with two websites (one without "ua"), simplified and traditional
// Chinese with one each, and Japanese with none.
inline nlohmann::json sampleConfiguration() {
    using nlohmann::json;
    auto site = [](const std::string& name, const std::string& lan) {
        return json{{"name", name},
                    {"ua", name + "-agent"},
                    {"tagsJlink", "http://127.0.0.1/" + name + "/tags.gz"},
                    {"indexJlink", "http://127.0.0.1/" + name + "/index.gz"},
                    {"updateJlinkBase", "http://127.0.0.1/" + name + "/update/"},
                    {"coverRef", "http://127.0.0.1/" + name + "/"},
                    {"version", "1.0"},
                    {"intro", name + " in " + lan}};
    };
    json plain = site("PlainSite", "English");
    // "ua" is removed after the entry is built, so one entry in the list lacks that key while all
    // its other fields stay present.
    plain.erase("ua");
    return json{
        {"mangaSource",
         json::array({
             json{{"lan", "English"},
                  {"cat", "http://127.0.0.1/cat/en.gz"},
                  {"websites", json::array({site("mangachan", "English"), plain})}},
             json{{"lan", "中文（简体中文）"},
                  {"cat", "http://127.0.0.1/cat/hans.gz"},
                  {"websites", json::array({site("简体站", "hans")})}},
             json{{"lan", "中文（繁體中文）"},
                  {"cat", "http://127.0.0.1/cat/hant.gz"},
                  {"websites", json::array({site("繁體站", "hant")})}},
             json{{"lan", "日本語"}, {"cat", "http://127.0.0.1/cat/ja.gz"}, {"websites", json::array()}},
         })},
        {"mangaRefer", "http://127.0.0.1/refer/"},
        {"userAgent", "ConfigAgent/1.0"},
        {"lisensedJlink", "http://127.0.0.1/feeds/lisensed.gz"},
        {"keywordsJlink", "http://127.0.0.1/feeds/keywords.gz"},
        {"notManga", "NO"},
        {"mangaVersion", "1.0"},
    };
}

// Compresses the compact dump() text. The fetch tests cut, extend or compare these bytes directly
// as the body of a 200 reply.
inline std::string gzipped(const nlohmann::json& document) {
    return platform::gzipCompress(document.dump());
}

} // namespace configtest
