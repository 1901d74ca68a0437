#pragma once

#include <memory>
#include <string>

class DetailJson;

// One refresh of a comic's detail document: a synchronous GET with the feed Referer (never on the main
// thread). Only a 2xx body that inflates and parses into a detail document replaces the cached copy, so
// an error page, or a portal's 200 page, never overwrites the good copy an offline open will need.
struct DetailRefreshOutcome {
    // The new document, already written to the feed cache; null when none came.
    std::shared_ptr<DetailJson> document;
    // A complete response arrived (any status).
    bool answered = false;
};

DetailRefreshOutcome refreshDetailDocument(const std::string& link, const std::string& referer);
