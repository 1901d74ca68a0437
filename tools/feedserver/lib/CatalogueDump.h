#pragma once

#include "tools/feedserver/lib/Catalogue.h"

#include <filesystem>
#include <optional>
#include <string>

namespace feedserver {

// How much of a large catalogue goes to disk: every feed, but detail documents, page
// lists and covers only for the first comics, and page images for fewer still.
struct DumpLimits {
    int comicsPerWebsite = 200;
    int comicsWithPages = 2;
    int chaptersWithPages = 2; // the newest chapters of those comics
};

// Writes the catalogue as files laid out like the server's paths (feeds gzip-compressed,
// a page link's "%20" as a space). Returns an error text on failure.
std::optional<std::string> dumpCatalogue(const Catalogue& catalogue, const std::filesystem::path& dir,
                                         const DumpLimits& limits = {});

} // namespace feedserver
