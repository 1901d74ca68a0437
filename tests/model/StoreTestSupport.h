#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Sandbox.h"
#include "support/TempHome.h"

namespace storetest {

using Items = ComicBooksManager::Items;

inline std::shared_ptr<ComicBookItem> makeItem(const std::string& url, const std::string& name,
                                               const std::string& website = "site",
                                               std::optional<platform::Date> readedDate = std::nullopt) {
    auto item = std::make_shared<ComicBookItem>();
    item->setComicUrl(url);
    item->setComicName(name);
    item->setWebsite(website);
    item->setReadedDate(readedDate);
    return item;
}

inline std::filesystem::path documentsFile(const std::string& name) {
    return platform::Sandbox::documents() / name;
}

inline void writeArchive(const std::string& fileName, const Items& items) {
    ASSERT_TRUE(
        platform::writeFileAtomically(documentsFile(fileName), ComicBooksManager::archiveData(items)));
}

// The records in a store's file, or nothing when it is missing or unreadable.
inline std::optional<Items> readArchive(const std::string& fileName) {
    auto bytes = platform::readFile(documentsFile(fileName));
    if (!bytes) return std::nullopt;
    auto objects = platform::KeyedUnarchiver::unarchiveObjects(*bytes, ComicBooksManager::kRootKey,
                                                               ComicBookItem::archiveRegistry());
    if (!objects) return std::nullopt;
    Items items;
    for (auto& o : *objects)
        items.push_back(std::dynamic_pointer_cast<ComicBookItem>(o));
    return items;
}

inline std::vector<std::string> namesOf(const Items& items) {
    std::vector<std::string> names;
    for (const auto& i : items)
        names.push_back(i && i->comicName() ? *i->comicName() : "<none>");
    return names;
}

// A fresh home per test; every store made through make() has its saves finished before the home goes.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { resetShared(); }
    void TearDown() override {
        for (auto& s : m_stores) {
            s->saveQueue()->setSuspended(false);
            s->flush();
        }
        resetShared();
    }
    static void resetShared() {
        ComicBooksManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
        ComicDownloadedManager::resetSharedForTesting();
    }
    template <class Store> std::shared_ptr<Store> make() {
        auto store = std::make_shared<Store>();
        m_stores.push_back(store);
        return store;
    }

    TempHome m_home;
    std::vector<std::shared_ptr<ComicBooksManager>> m_stores;
};

} // namespace storetest
