/*
 * Fetches a comic's detail document, inflates and parses it, and only when it parses writes the
 * body to the feed cache and returns the document; every other path returns an outcome with no
 * document.
 */
#include "Classes/Detail/DetailDocumentRefresh.h"

#include "Classes/App/Common.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DetailJson.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"

DetailRefreshOutcome refreshDetailDocument(const std::string& link, const std::string& referer) {
    DetailRefreshOutcome outcome;
    const platform::HttpResponse response =
        platform::HttpClient::shared()->get(Common::urlRequestWithRefer(referer, link));
    // Answered means a response came back with no transport error, whatever its status, so a 404
    // still counts.
    outcome.answered = response.status != 0 && response.error.empty();
    if (!response.ok()) return outcome;
    auto inflated = platform::inflate(response.body);
    if (!inflated) {
        platform::log("detail document of %s does not inflate; the cached copy stays", link.c_str());
        return outcome;
    }
    auto document = std::make_shared<DetailJson>(*inflated);
    if (!document->dic()) return outcome;
    // The body as received, not the inflated text, is cached; a failed write is only logged, and
    // the document is still returned.
    if (auto path = ComicFileManager::getjsonSavedPath(link)) {
        if (auto written = platform::writeFileAtomically(*path, response.body); !written)
            platform::log("detail document of %s not cached: %s", link.c_str(), written.error.c_str());
    }
    outcome.document = std::move(document);
    return outcome;
}
