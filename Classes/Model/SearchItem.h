#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One comic row of a search, an advanced search or a related-comics list. Built field by field by its
// creator; not parsed and not archived.
class SearchItem final {
public:
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> value) { m_name = std::move(value); }
    const std::optional<std::string>& author() const { return m_author; }
    void setAuthor(std::optional<std::string> value) { m_author = std::move(value); }
    const std::optional<std::string>& cover() const { return m_cover; }
    void setCover(std::optional<std::string> value) { m_cover = std::move(value); }
    const std::optional<std::string>& latest() const { return m_latest; }
    void setLatest(std::optional<std::string> value) { m_latest = std::move(value); }
    // Still being published; nothing when the source row had no flag.
    const std::optional<bool>& isOn() const { return m_isOn; }
    void setIsOn(std::optional<bool> value) { m_isOn = value; }
    // The website whose index database (or detail document) the row came from.
    const std::optional<std::string>& site() const { return m_site; }
    void setSite(std::optional<std::string> value) { m_site = std::move(value); }
    const std::optional<std::string>& mJLink() const { return m_mJLink; }
    void setMJLink(std::optional<std::string> value) { m_mJLink = std::move(value); }
    // Number of ratings (advanced search only).
    int64_t rn() const { return m_rn; }
    void setRn(int64_t value) { m_rn = value; }
    // Sort key of a prefix match.
    int64_t length() const { return m_length; }
    void setLength(int64_t value) { m_length = value; }

private:
    std::optional<std::string> m_name;
    std::optional<std::string> m_author;
    std::optional<std::string> m_cover;
    std::optional<std::string> m_latest;
    std::optional<bool> m_isOn;
    std::optional<std::string> m_site;
    std::optional<std::string> m_mJLink;
    int64_t m_rn = 0;
    int64_t m_length = 0;
};
