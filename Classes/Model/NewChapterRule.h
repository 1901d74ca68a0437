#pragma once

#include <optional>
#include <string>

// Whether a website's latest chapter name announces a chapter the reader has not seen. Names compare
// without their leading "第" and without case (the shared case fold of every script); neither contains
// the other for a new chapter. A missing name on either side is never new.
class NewChapterRule final {
public:
    NewChapterRule() = delete;

    static bool isNewLatestCh(const std::optional<std::string>& newCh,
                              const std::optional<std::string>& oldCh);
};
