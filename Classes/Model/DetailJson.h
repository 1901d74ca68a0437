#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A comic's detail document: one object whose "chs" lists the chapters newest first. Chapter numbers
// (0 = oldest) are count - 1 - index; the conversion is left to the users, this record works in "chs"
// indexes only. Never throws: wrong shapes and wrong-typed values read as absent.
class DetailJson final {
public:
    // chapterJsonIndexByChName's answer when no chapter bears the name.
    static constexpr int64_t kNotFound = INT64_MAX;

    // Parses decompressed bytes. Invalid JSON, or a top level that is not an object, leaves the record
    // empty and logs one line.
    // A document larger than any comic's (more than kMaxDocumentBytes, or more than kMaxChapters in "chs")
    // is refused like one that does not parse, with a log line.
    explicit DetailJson(std::string_view data);

    static constexpr size_t kMaxDocumentBytes = 16 << 20;
    static constexpr size_t kMaxChapters = 20'000;
    // No record for absent bytes.
    static std::shared_ptr<DetailJson> initWithData(const std::optional<std::string>& data);

    // The parsed object; nullptr when the parse failed.
    const nlohmann::json* dic() const;
    // The "chs" and "peopleRead" arrays; nullptr when missing or not arrays.
    const nlohmann::json* chs() const;
    const nlohmann::json* peopleReadList() const;

    int64_t countOfChs() const;
    std::optional<std::string> chNameByChIndex(int64_t index) const;
    std::optional<std::string> cJLinkByChIndex(int64_t index) const;
    std::optional<std::string> cTitleByChIndex(int64_t index) const;
    // A new set of every chapter name.
    std::set<std::string> chNames() const;
    // Index of the first (newest) chapter named exactly so, or kNotFound.
    int64_t chapterJsonIndexByChName(const std::string& name) const;

    std::optional<std::string> intro() const;
    std::optional<std::string> author() const;
    std::optional<std::string> rate() const;
    std::optional<std::string> genres() const;
    std::optional<std::string> cover() const;
    // YES only for "isOn" true (or the number 1); missing or false is NO.
    bool isOn() const;
    int64_t peopleReadCount() const;

private:
    std::optional<std::string> chapterValue(int64_t index, const char* key) const;
    std::optional<std::string> topValue(const char* key) const;

    nlohmann::json m_dic;
    bool m_parsed = false;
};
