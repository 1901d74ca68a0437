#include "Classes/Model/LisensedJson.h"

#include "platform/foundation/Log.h"

std::shared_ptr<LisensedJson> LisensedJson::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<LisensedJson>(*data);
}

LisensedJson::LisensedJson(std::string_view data) {
    m_lisenseArray = nlohmann::json::parse(data, nullptr, false);
    if (m_lisenseArray.is_discarded()) {
        platform::log("lisenseArray json initWithData error is= %s", "invalid JSON");
        m_lisenseArray = nullptr;
    }
}

std::vector<std::string> LisensedJson::lisensedMangaNamesByCountry(const std::string& regionCode) const {
    std::vector<std::string> names;
    if (!m_lisenseArray.is_array()) return names;
    for (const auto& entry : m_lisenseArray) {
        if (!entry.is_object()) continue;
        auto country = entry.find("country");
        if (country == entry.end() || !country->is_string()) continue;
        const auto& code = country->get_ref<const std::string&>();
        if (code != regionCode && code != "ALL") continue;
        auto mangas = entry.find("mangas");
        if (mangas == entry.end() || !mangas->is_array()) continue;
        for (const auto& name : *mangas)
            if (name.is_string()) names.push_back(name.get<std::string>());
    }
    return names;
}
